// UTF-8 and UTF-16 conversions.
#include "text/utf.hpp"

namespace framewell_desktop::text {
namespace {

// U+FFFD is written once for each ill-formed stretch.
constexpr char32_t replacement = 0xFFFD;

// Decodes one code point at bytes[i]; returns the length consumed, or 0 with `len_bad` set to
// the length of the maximal ill-formed subsequence (at least 1).
std::size_t decode_utf8(std::string_view bytes, std::size_t i, char32_t& cp, std::size_t& len_bad) {
  const auto b0 = static_cast<unsigned char>(bytes[i]);
  len_bad = 1;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could only begin overlong two-byte forms; F5 and above
  // would exceed U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    // The tighter second-byte range after E0 and F0 rules out overlong forms, after ED it rules
    // out surrogates, and after F4 it caps the result at U+10FFFF.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    // A truncated sequence stops here with len_bad counting only the bytes already accepted; for
    // example, E2 82 at the end gives len_bad 2.
    if (i + k >= bytes.size()) return 0;
    const auto b = static_cast<unsigned char>(bytes[i + k]);
    const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (b < l || b > h) return 0;
    cp = (cp << 6) | (b & 0x3F);
    // len_bad grows only with accepted bytes, so a bad byte is left for the next decode: E2 41
    // gives len_bad 1, and 41 is read next.
    len_bad = k + 1;
  }
  return need + 1;
}

}  // namespace

// The branches pick one to four bytes by size. For example, U+20AC gives E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t cp;
    std::size_t bad;
    const std::size_t n = decode_utf8(bytes, i, cp, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Valid sequences are copied byte for byte, and each maximal ill-formed stretch becomes one
// U+FFFD, so "a", C3, "b" gives "a", EF BF BD, "b".
std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t cp;
    std::size_t bad;
    const std::size_t n = decode_utf8(bytes, i, cp, bad);
    if (n == 0) {
      append_utf8(out, replacement);
      i += bad;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

namespace {
template <bool Lossy>
bool convert16(std::u16string_view units, std::string& out) {
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    // A high surrogate pairs only with a low one right after it. For example, D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      if (!Lossy) return false;
      append_utf8(out, replacement);
    } else {
      append_utf8(out, u);
    }
  }
  return true;
}
}  // namespace

std::optional<std::string> utf16_to_utf8(std::u16string_view units) {
  std::string out;
  if (!convert16<false>(units, out)) return std::nullopt;
  return out;
}

std::string utf16_to_utf8_lossy(std::u16string_view units) {
  std::string out;
  convert16<true>(units, out);
  return out;
}

// Ill-formed input becomes U+FFFD per stretch, as in utf8_lossy, and code points from 0x10000 up
// are split into a surrogate pair.
std::u16string utf8_to_utf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp;
    std::size_t bad;
    const std::size_t n = decode_utf8(utf8, i, cp, bad);
    if (n == 0) {
      cp = replacement;
      i += bad;
    } else {
      i += n;
    }
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

void trim_end_white_space(std::string& utf8) {
  const auto continuation = [](char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; };
  while (!utf8.empty()) {
    // The last character begins at most three continuation bytes before the end.
    std::size_t start = utf8.size() - 1;
    while (start > 0 && utf8.size() - start < 4 && continuation(utf8[start])) --start;
    char32_t cp;
    std::size_t bad;
    const std::size_t n = decode_utf8(utf8, start, cp, bad);
    // The tail must decode as one whole character that reaches the end; an ill-formed tail or any
    // non-white-space character stops trimming. For example, "ab" followed by E3 80 80 (U+3000)
    // trims to "ab".
    if (n != utf8.size() - start || !is_white_space(cp)) return;
    utf8.resize(start);
  }
}

std::vector<std::string_view> split_at_white_space(std::string_view utf8) {
  std::vector<std::string_view> pieces;
  std::size_t piece_start = 0, i = 0;
  while (i < utf8.size()) {
    char32_t cp;
    std::size_t bad;
    const std::size_t n = decode_utf8(utf8, i, cp, bad);
    if (n != 0 && is_white_space(cp)) {
      // Every white-space character ends a piece, so runs and edges make empty pieces: " a  b"
      // gives "", "a", "", "b".
      pieces.push_back(utf8.substr(piece_start, i - piece_start));
      piece_start = i + n;
    }
    // Ill-formed bytes are stepped over and stay inside the current piece.
    i += n != 0 ? n : bad;
  }
  // An empty input still gives one empty piece.
  pieces.push_back(utf8.substr(piece_start));
  return pieces;
}

}  // namespace framewell_desktop::text
