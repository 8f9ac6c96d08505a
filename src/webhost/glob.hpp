// Glob patterns over labels: "*", "?", "[...]" classes and literal text.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace framewell_desktop::webhost {

// A parsed pattern. Syntax, matched per Unicode code point of UTF-8 text, case-sensitive:
//   *        any run of characters, the empty one included
//   ?        exactly one character
//   [abc]    one of the listed characters; "a-z" is an inclusive range
//   [!abc]   one character not listed
//   other    itself
// Inside a class, "]" right after "[" or "[!" and "-" first or last are literal. There is no
// escape character: "[*]" matches a literal "*". A "[" without its "]" and a range whose end
// sorts before its start do not parse.
class GlobPattern {
 public:
  static std::expected<GlobPattern, std::string> parse(std::string_view pattern);

  bool matches(std::string_view text) const;
  const std::string& text() const { return text_; }

  friend bool operator==(const GlobPattern& a, const GlobPattern& b) { return a.text_ == b.text_; }

 private:
  struct Range {
    char32_t first, last;
  };
  struct Token {
    enum class Kind { Literal, AnyOne, AnyRun, Class } kind;
    char32_t literal = 0;
    bool negated = false;
    std::vector<Range> ranges;
  };

  bool token_accepts(const Token& token, char32_t c) const;

  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace framewell_desktop::webhost
