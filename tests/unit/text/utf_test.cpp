#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "text/utf.hpp"

namespace fw = framewell_desktop::text;

TEST(Utf, LossyUtf16ReplacesUnpairedSurrogates) {
  const std::u16string units{u'a', char16_t(0xD800), u'b', char16_t(0xD83D), char16_t(0xDE00), char16_t(0xDC00)};
  EXPECT_EQ(fw::utf16_to_utf8_lossy(units), "a\xEF\xBF\xBD" "b\xF0\x9F\x98\x80\xEF\xBF\xBD");
  EXPECT_FALSE(fw::utf16_to_utf8(units).has_value());
}

TEST(Utf, Utf8Validity) {
  struct Case { std::string bytes; bool valid; };
  const Case cases[] = {
      {"plain", true},
      {"\xEB\xA1\x9C", true},          // a Korean syllable
      {"\xC0\xAF", false},             // overlong
      {"\xED\xA0\x80", false},         // encoded surrogate
      {"\xF4\x90\x80\x80", false},     // above U+10FFFF
      {"\xE2\x80", false},             // truncated
      {"\xEF\xBB\xBFtext", true},      // byte-order mark is a valid character
  };
  for (const auto& c : cases) EXPECT_EQ(fw::is_valid_utf8(c.bytes), c.valid) << c.bytes;
  EXPECT_EQ(fw::utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(Utf, TrailingWhiteSpaceIsRemovedAsUnicodeDefinesIt) {
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"Access is denied.\r\n", "Access is denied."},
      {"text \t\v\f", "text"},
      {"Acc\xC3\xA8s refus\xC3\xA9.\xC2\xA0\xE3\x80\x80\xE2\x80\xA8", "Acc\xC3\xA8s refus\xC3\xA9."},  // NBSP, ideographic space, line separator
      {"kept\xE2\x80\x8B", "kept\xE2\x80\x8B"},  // zero-width space is no white space
      {" \r\n", ""},
      {" leading kept", " leading kept"},
      {"a\xC2\x85", "a"},                  // next-line mark
      {"a\x85", "a\x85"},                  // its last byte alone is no character
      {"a\xE2\x80", "a\xE2\x80"},          // a truncated line separator neither
      {"a \x80\x80\x80\x80", "a \x80\x80\x80\x80"},
  };
  for (auto c : cases) {
    fw::trim_end_white_space(c.in);
    EXPECT_EQ(c.in, c.out);
  }
}

TEST(Utf, SplitAtWhiteSpaceKeepsEveryPiece) {
  using Pieces = std::vector<std::string_view>;
  struct Case { std::string in; Pieces pieces; };
  const Case cases[] = {
      {"", {""}},
      {"one", {"one"}},
      {"a b", {"a", "b"}},
      {" a  b\n", {"", "a", "", "b", ""}},                        // n white-space characters, n + 1 pieces
      {"a\xE3\x80\x80" "b\xC2\xA0" "c", {"a", "b", "c"}},         // ideographic and no-break space
      {"a\xE2\x80\x8B" "b", {"a\xE2\x80\x8B" "b"}},               // zero-width space is no white space
      {"a\xFF b\xE2\x80", {"a\xFF", "b\xE2\x80"}},               // ill-formed bytes stay in their pieces
  };
  for (const auto& c : cases) EXPECT_EQ(fw::split_at_white_space(c.in), c.pieces) << c.in;
  for (const char32_t c : {U'\t', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u200A', U'\u2029', U'\u3000'})
    EXPECT_TRUE(fw::is_white_space(c)) << static_cast<unsigned>(c);
  for (const char32_t c : {U'a', U'\u0008', U'\u200B', U'\uFEFF', U'\u180E'})
    EXPECT_FALSE(fw::is_white_space(c)) << static_cast<unsigned>(c);
}
