// Conversions between native text and UTF-8 on Windows, where native text is UTF-16.
#include "os/native.hpp"

#include "os/win32/utf16.hpp"
#include "text/utf.hpp"

namespace framewell_desktop::os {

std::optional<std::string> to_utf8(NativeStringView native) { return text::utf16_to_utf8(to_utf16_units(native)); }

std::string to_utf8_lossy(NativeStringView native) { return text::utf16_to_utf8_lossy(to_utf16_units(native)); }

NativeString from_utf8(std::string_view utf8) { return to_wide_units(text::utf8_to_utf16(utf8)); }

}  // namespace framewell_desktop::os
