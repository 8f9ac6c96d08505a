// Windows native text as the UTF-16 units of the text/ rules and back. wchar_t and char16_t are
// both UTF-16 code units there; the copy keeps the two types apart without aliasing one as the other.
#pragma once

#include <string>
#include <string_view>

namespace framewell_desktop::os {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide text is UTF-16");

inline std::u16string to_utf16_units(std::wstring_view native) { return std::u16string(native.begin(), native.end()); }
inline std::wstring to_wide_units(std::u16string_view units) { return std::wstring(units.begin(), units.end()); }

}  // namespace framewell_desktop::os
