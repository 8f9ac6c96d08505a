/*
 * Checks the text helpers: strict and lossy conversion from UTF-16 to UTF-8, UTF-8 validation and
 * lossy repair, and trimming of trailing Unicode white space.
 */
#include <gtest/gtest.h>

#include "text/utf.hpp"

namespace fw = framewell_desktop::text;

TEST(Utf, LossyUtf16ReplacesUnpairedSurrogates) {
  // A lone high surrogate, a proper pair and a lone low surrogate: each lone unit becomes one
  // replacement character, and the pair becomes a single four-byte sequence.
  const std::u16string units{u'a', char16_t(0xD800), u'b', char16_t(0xD83D), char16_t(0xDE00), char16_t(0xDC00)};
  EXPECT_EQ(fw::utf16_to_utf8_lossy(units), "a\xEF\xBF\xBD" "b\xF0\x9F\x98\x80\xEF\xBF\xBD");
  // The strict conversion rejects the whole input when any unit is unpaired.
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
  // The single invalid byte becomes exactly one replacement character, and the letters around it
  // stay.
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
  };
  // Taken by value because the trim works in place and the case table is const.
  for (auto c : cases) {
    fw::trim_end_white_space(c.in);
    EXPECT_EQ(c.in, c.out);
  }
}
