// Native text and path types: UTF-16 on Windows (may hold unpaired surrogates), bytes on Linux.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace framewell_desktop::os {

#ifdef _WIN32
using NativeChar = wchar_t;
inline constexpr std::string_view exe_suffix = ".exe";
inline constexpr char search_path_separator = ';';
#else
using NativeChar = char;
inline constexpr std::string_view exe_suffix = "";
inline constexpr char search_path_separator = ':';
#endif

using NativeString = std::basic_string<NativeChar>;
using NativeStringView = std::basic_string_view<NativeChar>;
// A path is native text; text forms are made only where the behaviour asks for them.
using Path = NativeString;

// UTF-8 text of native text, nullopt when it is not valid Unicode.
std::optional<std::string> to_utf8(NativeStringView native);
// UTF-8 text of native text with every ill-formed part replaced by U+FFFD.
std::string to_utf8_lossy(NativeStringView native);
// Native text of UTF-8 text.
NativeString from_utf8(std::string_view utf8);

}  // namespace framewell_desktop::os
