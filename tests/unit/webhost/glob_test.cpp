// Glob patterns: what parses, and what each kind of token matches.
#include <gtest/gtest.h>

#include "webhost/glob.hpp"

using framewell_desktop::webhost::GlobPattern;

// Each case is parsed, matched against one text, and checked to give the pattern back unchanged; a
// pattern must cover the whole text, case and all.
TEST(GlobPattern, Matching) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // The bracket cases fix the class rules: a leading ']' or '!]' is a member rather than the end,
  // a trailing '-' is literal, and '*' and '?' inside brackets match only themselves.
  const Case cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "mai", false},
      {"main", "Main", false},
      {"main", "", false},
      {"", "", true},
      {"", "x", false},
      {"*", "", true},
      {"*", "anything at all", true},
      {"main*", "main", true},
      {"main*", "main-2", true},
      {"*-editor", "video-editor", true},
      {"*-editor", "video-editor2", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"a**b", "ab", true},
      {"?", "", false},
      {"?", "é", true},  // one character of two bytes
      {"??", "é", false},
      {"w?n", "win", true},
      {"w?n", "wn", false},
      {"[abc]x", "bx", true},
      {"[abc]x", "dx", false},
      {"[a-c]", "c", true},
      {"[a-c]", "C", false},
      {"[!a-c]", "d", true},
      {"[!a-c]", "b", false},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"[a-]", "-", true},
      {"[*]", "*", true},
      {"[*]", "x", false},
      {"[?]", "?", true},
      {"[é]", "é", true},
      {"[α-ω]", "λ", true},
      {"main\xFF", "main\xFF", true},  // a stray byte matches only itself
      {"main?", "main\xFF", true},
      {"main\xFF", "main\xFE", false},
  };
  for (const auto& c : cases) {
    auto p = GlobPattern::parse(c.pattern);
    ASSERT_TRUE(p.has_value()) << c.pattern << ": " << p.error();
    EXPECT_EQ(p->matches(c.text), c.matches) << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
    // text() hands back the pattern exactly as written, the stray byte included.
    EXPECT_EQ(p->text(), c.pattern);
  }
}

TEST(GlobPattern, ManyStarsOnALongMissStayFast) {
  // A backtracking matcher without the one-star rule would take exponential time here.
  auto p = GlobPattern::parse("*a*a*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(p.has_value());
  // The text never holds the final 'b', so every way of splitting the 200 'a's among the ten stars
  // fails; the test only finishes quickly if the matcher does not try them all.
  EXPECT_FALSE(p->matches(std::string(200, 'a')));
  EXPECT_TRUE(p->matches(std::string(200, 'a') + "b"));
}

TEST(GlobPattern, MalformedPatternsAreErrors) {
  const struct {
    const char* pattern;
    const char* why;
  } cases[] = {
      {"[", "unclosed character class"},
      {"main[", "unclosed character class"},
      {"[abc", "unclosed character class"},
      {"[]", "unclosed character class"},
      {"[!]", "unclosed character class"},
      {"[z-a]", "range end sorts before its start"},
  };
  for (const auto& c : cases) {
    auto p = GlobPattern::parse(c.pattern);
    ASSERT_FALSE(p.has_value()) << c.pattern;
    // The error text must hold both the reason and the pattern in double quotes, for example one
    // naming "[z-a]".
    EXPECT_NE(p.error().find(c.why), std::string::npos) << p.error();
    EXPECT_NE(p.error().find(std::string("\"") + c.pattern + "\""), std::string::npos) << p.error();
  }
}
