#include <gtest/gtest.h>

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
