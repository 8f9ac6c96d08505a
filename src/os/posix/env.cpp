// The process environment on POSIX systems.
#include "os/env.hpp"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "os/error.hpp"
#include "text/utf.hpp"

// environ is the POSIX array of "name=value" entries, ended by a null pointer, that env_snapshot
// walks.
extern char** environ;

namespace framewell_desktop::os {

// The name is copied so that getenv gets a zero-terminated string. The value is copied at once
// because a later setenv may change the storage getenv points into.
std::optional<NativeString> env_var_raw(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (v == nullptr) return std::nullopt;
  return NativeString(v);
}

std::optional<std::string> env_var(std::string_view name) {
  auto raw = env_var_raw(name);
  // An empty value is valid UTF-8, so it stays present. Only an absent variable or invalid bytes
  // give nullopt.
  if (!raw || !text::is_valid_utf8(*raw)) return std::nullopt;
  return raw;
}

std::expected<void, std::string> set_env_var(std::string_view name, NativeStringView value) {
  // The overwrite flag 1 replaces any existing value.
  if (::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) != 0)
    return std::unexpected(last_os_error_text());
  return {};
}

std::expected<void, std::string> unset_env_var(std::string_view name) {
  if (::unsetenv(std::string(name).c_str()) != 0) return std::unexpected(last_os_error_text());
  return {};
}

std::vector<std::pair<NativeString, NativeString>> env_snapshot() {
  std::vector<std::pair<NativeString, NativeString>> out;
  // Each entry is split at its first '=', so "A=b=c" gives ("A", "b=c"). Entries without '=' are
  // skipped, and a null environ gives an empty snapshot.
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    out.emplace_back(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
  return out;
}

std::vector<NativeString> process_arguments() {
  // Linux keeps them, each ended by a zero byte, in the process's cmdline file.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<NativeString> out;
  std::size_t start = 0;
  // Each zero byte ends one argument. For "prog\0-x\0" (8 bytes) start moves 0→5→8, giving "prog"
  // and "-x" with no empty entry after the final zero. An unreadable file gives an empty list.
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    out.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace framewell_desktop::os
