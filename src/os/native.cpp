// Conversions between native text and UTF-8.
#include "os/native.hpp"

#include "text/utf.hpp"

namespace framewell_desktop::os {

#ifdef _WIN32
// On Windows wchar_t holds the same 16-bit UTF-16 units as char16_t, so the text rules can read
// the native text through this view without copying it.
static std::u16string_view as_u16(NativeStringView s) {
  return {reinterpret_cast<const char16_t*>(s.data()), s.size()};
}
// Native text may hold unpaired surrogates. The strict form then gives nullopt, while the lossy
// form below puts U+FFFD in their place.
std::optional<std::string> to_utf8(NativeStringView native) { return text::utf16_to_utf8(as_u16(native)); }
std::string to_utf8_lossy(NativeStringView native) { return text::utf16_to_utf8_lossy(as_u16(native)); }
// The UTF-16 result is copied unit by unit into a wchar_t string, since the two character types
// cannot share storage directly.
NativeString from_utf8(std::string_view utf8) {
  const std::u16string u = text::utf8_to_utf16(utf8);
  return NativeString(u.begin(), u.end());
}
#else
std::optional<std::string> to_utf8(NativeStringView native) {
  // Native text here is already bytes, so valid UTF-8 passes through unchanged.
  if (!text::is_valid_utf8(native)) return std::nullopt;
  return std::string(native);
}
std::string to_utf8_lossy(NativeStringView native) { return text::utf8_lossy(native); }
// The conversion is a plain copy, since UTF-8 text already is native text here.
NativeString from_utf8(std::string_view utf8) { return NativeString(utf8); }
#endif

}  // namespace framewell_desktop::os
