// Invariant checks for fuzz targets: a broken invariant prints what was expected and the
// input, then aborts, which both the replay and a fuzzing engine count as a crash.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

// The standard error the process started with, taken before main: the libFuzzer build sends the
// stderr stream of the code under test to /dev/null (quiet_stderr.cpp), and what fail() says
// must reach the log whatever becomes of that stream or of descriptor 2.
inline const int original_stderr = [] {
  const int fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  return fd >= 0 ? fd : STDERR_FILENO;
}();

[[noreturn]] inline void fail(const char* file, int line, const char* condition, const std::string& detail) {
  const std::string text =
      std::string(file) + ":" + std::to_string(line) + ": fuzz invariant broken: " + condition + "\n" + detail + "\n";
  for (std::size_t at = 0; at < text.size();) {
    const ssize_t n = ::write(original_stderr, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  std::abort();
}

}  // namespace fwfuzz

// FW_FUZZ_CHECK(condition, detail): detail is a std::string built only when the check fails.
#define FW_FUZZ_CHECK(condition, detail) \
  do {                                   \
    if (!(condition)) ::fwfuzz::fail(__FILE__, __LINE__, #condition, (detail)); \
  } while (0)
