// The process environment on Windows (UTF-16, names compared without case by the system).
#include "os/env.hpp"

#include <windows.h>
#include <shellapi.h>

#include "os/error.hpp"

namespace framewell_desktop::os {

// A first call with no buffer returns the size needed, null included. The last error is reset
// beforehand, so a zero return can be told apart: an absent variable versus one with an empty
// value. A stale code cannot make an empty variable look absent.
std::optional<NativeString> env_var_raw(std::string_view name) {
  const NativeString wname = from_utf8(name);
  ::SetLastError(0);
  DWORD size = ::GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (size == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return NativeString();  // exists with an empty value
  }
  for (;;) {
    NativeString value(size, L'\0');
    ::SetLastError(0);
    const DWORD n = ::GetEnvironmentVariableW(wname.c_str(), value.data(), size);
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return NativeString();
    }
    // When the value fits, the count returned excludes the null and is below size. Example: "abc"
    // gives size 4, then n 3, resized to 3. A return of size or more means the value grew between
    // calls, and that count becomes the new buffer size.
    if (n < size) {
      value.resize(n);
      return value;
    }
    size = n;  // grew meanwhile
  }
}

std::optional<std::string> env_var(std::string_view name) {
  auto raw = env_var_raw(name);
  if (!raw) return std::nullopt;
  return to_utf8(*raw);
}

// The view is copied so that the system receives a null-terminated string.
std::expected<void, std::string> set_env_var(std::string_view name, NativeStringView value) {
  const NativeString v(value);
  if (!::SetEnvironmentVariableW(from_utf8(name).c_str(), v.c_str())) return std::unexpected(last_os_error_text());
  return {};
}

std::expected<void, std::string> unset_env_var(std::string_view name) {
  if (!::SetEnvironmentVariableW(from_utf8(name).c_str(), nullptr)) {
    // Removing a variable that does not exist is treated as success.
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return {};
    return std::unexpected(last_os_error_text());
  }
  return {};
}

// Each entry of the block is a null-terminated "name=value", and the block ends at an empty entry.
// Entries with no "=" after their first character are skipped.
std::vector<std::pair<NativeString, NativeString>> env_snapshot() {
  std::vector<std::pair<NativeString, NativeString>> out;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) return out;
  for (const wchar_t* p = block; *p != L'\0';) {
    NativeStringView entry(p);
    p += entry.size() + 1;
    // Names of hidden per-drive variables begin with "=" ("=C:=C:\\x"): search from index 1.
    const auto eq = entry.find(L'=', 1);
    if (eq == NativeStringView::npos) continue;
    out.emplace_back(NativeString(entry.substr(0, eq)), NativeString(entry.substr(eq + 1)));
  }
  ::FreeEnvironmentStringsW(block);
  return out;
}

std::vector<NativeString> process_arguments() {
  int count = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<NativeString> out;
  // An empty vector when the command line cannot be split.
  if (argv == nullptr) return out;
  for (int i = 0; i < count; ++i) out.emplace_back(argv[i]);
  ::LocalFree(argv);
  return out;
}

}  // namespace framewell_desktop::os
