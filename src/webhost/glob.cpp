// Glob pattern parsing and matching.
#include "webhost/glob.hpp"

#include <cstddef>

namespace framewell_desktop::webhost {
namespace {

// Decodes one code point; a byte that does not start a well-formed sequence stands for itself,
// mapped above U+10FFFF so that it can equal only the same stray byte.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  // Lead bytes are sorted into ASCII, two-byte C2 to DF (C0 and C1 could only be overlong),
  // three-byte E0 to EF and four-byte F0 to F4. cont() checks bounds, so a sequence cut off at the
  // end of the text falls back to a stray byte.
  const auto b0 = static_cast<unsigned char>(s[i]);
  auto cont = [&](std::size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
  auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
  char32_t cp = 0;
  std::size_t len = 0;
  if (b0 < 0x80) {
    cp = b0, len = 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF && cont(1)) {
    cp = (char32_t(b0 & 0x1F) << 6) | byte(1), len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF && cont(1) && cont(2)) {
    cp = (char32_t(b0 & 0x0F) << 12) | (byte(1) << 6) | byte(2), len = 3;
    // Rejects overlong three-byte forms and surrogates. For example, E0 80 80 decodes to 0, which
    // is below 0x800, so E0 becomes a stray byte and each 80 after it is decoded as a stray byte
    // too.
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) len = 0;
  } else if (b0 >= 0xF0 && b0 <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    cp = (char32_t(b0 & 0x07) << 18) | (byte(1) << 12) | (byte(2) << 6) | byte(3), len = 4;
    if (cp < 0x10000 || cp > 0x10FFFF) len = 0;
  }
  if (len == 0) {
    i += 1;
    // Only one byte is consumed, so decoding restarts at the next byte; a stray 0xFF becomes
    // 0x1100FF.
    return 0x110000 + b0;
  }
  i += len;
  return cp;
}

std::u32string decode(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) out.push_back(next_code_point(s, i));
  return out;
}

}  // namespace

// Turns each decoded code point into one token, except that a class takes everything from "["
// through its closing "]" as a single token.
std::expected<GlobPattern, std::string> GlobPattern::parse(std::string_view pattern) {
  auto fail = [&](std::size_t at, std::string_view why) {
    return std::unexpected("invalid glob pattern \"" + std::string(pattern) + "\": " + std::string(why) +
                           " at character " + std::to_string(at + 1));
  };
  GlobPattern out;
  out.text_ = std::string(pattern);
  const std::u32string cps = decode(pattern);
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const char32_t c = cps[i];
    Token token;
    if (c == U'*') {
      // A run of stars matches what one star matches; keeping one keeps matching linear.
      if (!out.tokens_.empty() && out.tokens_.back().kind == Token::Kind::AnyRun) continue;
      token.kind = Token::Kind::AnyRun;
    } else if (c == U'?') {
      token.kind = Token::Kind::AnyOne;
    } else if (c == U'[') {
      const std::size_t open = i;
      std::size_t j = i + 1;
      token.kind = Token::Kind::Class;
      // "!" negates only directly after "["; first marks where the members start, so a "]" in that
      // position is taken as a member.
      if (j < cps.size() && cps[j] == U'!') token.negated = true, ++j;
      const std::size_t first = j;
      bool closed = false;
      while (j < cps.size()) {
        if (cps[j] == U']' && j != first) {
          closed = true;
          break;
        }
        const char32_t lo = cps[j];
        // "-" makes a range only when there is a member on both sides and the right one is not the
        // closing "]". So "[a-z]" is one range, while "[a-]" holds 'a' and '-'.
        if (j + 2 < cps.size() && cps[j + 1] == U'-' && cps[j + 2] != U']') {
          const char32_t hi = cps[j + 2];
          if (hi < lo) return fail(open, "range end sorts before its start");
          token.ranges.push_back({lo, hi});
          j += 3;
        } else {
          token.ranges.push_back({lo, lo});
          j += 1;
        }
      }
      if (!closed) return fail(open, "unclosed character class");
      // Leaves i on the "]", and the loop's ++i then steps past it.
      i = j;
    } else {
      token.kind = Token::Kind::Literal;
      token.literal = c;
    }
    out.tokens_.push_back(std::move(token));
  }
  return out;
}

bool GlobPattern::token_accepts(const Token& token, char32_t c) const {
  switch (token.kind) {
    case Token::Kind::Literal: return c == token.literal;
    case Token::Kind::AnyOne: return true;
    case Token::Kind::Class: {
      bool in = false;
      for (const auto& r : token.ranges)
        if (c >= r.first && c <= r.last) in = true;
      return in != token.negated;
    }
    // Stars are never tested here because matches() handles them itself.
    case Token::Kind::AnyRun: break;
  }
  return false;
}

bool GlobPattern::matches(std::string_view text) const {
  const std::u32string cps = decode(text);
  // Greedy matching that backtracks only to the most recent star: enough because every other
  // token consumes exactly one character.
  std::size_t t = 0, c = 0;
  // star_t is npos until a star is seen. star_c is how far into the text the latest star is
  // assumed to reach, and each mismatch lets that star take one more character.
  std::size_t star_t = std::string::npos, star_c = 0;
  while (c < cps.size()) {
    if (t < tokens_.size() && tokens_[t].kind == Token::Kind::AnyRun) {
      star_t = t++;
      star_c = c;
    } else if (t < tokens_.size() && token_accepts(tokens_[t], cps[c])) {
      ++t, ++c;
    } else if (star_t != std::string::npos) {
      t = star_t + 1;
      c = ++star_c;
    } else {
      return false;
    }
  }
  while (t < tokens_.size() && tokens_[t].kind == Token::Kind::AnyRun) ++t;
  // Trailing stars match the empty rest, so "ab*" matches "ab".
  return t == tokens_.size();
}

}  // namespace framewell_desktop::webhost
