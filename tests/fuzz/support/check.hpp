// Invariant checks for fuzz targets: a broken invariant prints what was expected and the
// input, then aborts, which both the replay and a fuzzing engine count as a crash.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace fwfuzz {

// Printable form of any text: ASCII as it is, every other unit as \x{..}.
template <class Char>
std::string printable(std::basic_string_view<Char> text) {
  std::string out;
  for (const Char c : text) {
    const auto u = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(c));
    if (u >= 0x20 && u < 0x7F && u != '\\') {
      out.push_back(static_cast<char>(u));
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\x{%x}", static_cast<unsigned>(u));
      out += buf;
    }
  }
  return out;
}
inline std::string printable(const std::string& s) { return printable(std::string_view(s)); }
inline std::string printable(const std::u16string& s) { return printable(std::u16string_view(s)); }

[[noreturn]] inline void fail(const char* file, int line, const char* condition, const std::string& detail) {
  std::fprintf(stderr, "%s:%d: fuzz invariant broken: %s\n%s\n", file, line, condition, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace fwfuzz

// FW_FUZZ_CHECK(condition, detail): detail is a std::string built only when the check fails.
#define FW_FUZZ_CHECK(condition, detail) \
  do {                                   \
    if (!(condition)) ::fwfuzz::fail(__FILE__, __LINE__, #condition, (detail)); \
  } while (0)
