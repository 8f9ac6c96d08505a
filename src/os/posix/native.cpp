// Conversions between native text and UTF-8 on POSIX systems, where native text is bytes.
#include "os/native.hpp"

#include "text/utf.hpp"

namespace framewell_desktop::os {

std::optional<std::string> to_utf8(NativeStringView native) {
  if (!text::is_valid_utf8(native)) return std::nullopt;
  return std::string(native);
}

std::string to_utf8_lossy(NativeStringView native) { return text::utf8_lossy(native); }

NativeString from_utf8(std::string_view utf8) { return NativeString(utf8); }

}  // namespace framewell_desktop::os
