// The user's folders on Linux: the XDG base folders, else their defaults in the home folder.
#include "os/user_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "os/env.hpp"
#include "os/path.hpp"

namespace framewell_desktop::os {
namespace {

std::optional<Path> home_folder() {
  if (auto home = env_var_raw("HOME"); home && !home->empty()) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] == '\0')
    return std::nullopt;
  return Path(found->pw_dir);
}

// The base-folder variable when it holds an absolute path (relative values are to be ignored),
// else the fallback inside the home folder.
std::optional<Path> base_folder(std::string_view variable, std::string_view fallback) {
  if (auto value = env_var_raw(variable); value && !value->empty() && value->front() == '/') return value;
  auto home = home_folder();
  if (!home) return std::nullopt;
  return path_join(*home, fallback);
}

}  // namespace

std::optional<Path> user_data_dir() { return base_folder("XDG_DATA_HOME", ".local/share"); }

std::optional<Path> user_local_data_dir() { return base_folder("XDG_CACHE_HOME", ".cache"); }

}  // namespace framewell_desktop::os
