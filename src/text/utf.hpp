// UTF-8 and UTF-16 conversions, strict and lossy (ill-formed parts become U+FFFD).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framewell_desktop::text {

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text; each maximal ill-formed subsequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// UTF-16 to UTF-8; nullopt when an unpaired surrogate occurs.
std::optional<std::string> utf16_to_utf8(std::u16string_view units);

// UTF-16 to UTF-8; each unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view units);

// UTF-8 to UTF-16; ill-formed input is decoded lossily first.
std::u16string utf8_to_utf16(std::string_view utf8);

// True for the characters with the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// Removes trailing white space (every character with the Unicode White_Space property).
void trim_end_white_space(std::string& utf8);

// The pieces of the text between its White_Space characters, in order, empty pieces included
// (n white-space characters make n + 1 pieces). Ill-formed bytes belong to the pieces.
std::vector<std::string_view> split_at_white_space(std::string_view utf8);

// Appends the UTF-8 form of one code point (which must not be a surrogate).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace framewell_desktop::text
