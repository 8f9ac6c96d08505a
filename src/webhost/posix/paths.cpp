// The host's per-user and resource folders on Linux: XDG base folders and the executable's folder.
#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/path.hpp"
#include "webhost/app_core.hpp"

namespace framewell_desktop::webhost {
namespace {

std::optional<os::Path> home_folder() {
  if (auto home = os::env_var_raw("HOME"); home && !home->empty()) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] == '\0')
    return std::nullopt;
  return os::Path(found->pw_dir);
}

// The base-folder variable when it holds an absolute path (relative values are to be ignored),
// else the fallback inside the home folder.
std::expected<os::Path, FrameworkError> base_folder(std::string_view variable, std::string_view fallback) {
  if (auto value = os::env_var_raw(variable); value && !value->empty() && value->front() == '/') return *value;
  auto home = home_folder();
  if (!home) return std::unexpected(FrameworkError{FrameworkError::Kind::UnknownPath, ""});
  return os::path_join(*home, fallback);
}

std::expected<os::Path, FrameworkError> app_folder(const AppHandle& app, std::string_view variable,
                                                   std::string_view fallback) {
  auto base = base_folder(variable, fallback);
  if (!base) return base;
  return os::path_join(*base, app.core().context.config.identifier);
}

}  // namespace

std::expected<os::Path, FrameworkError> resolve_app_data_dir(const AppHandle& app) {
  return app_folder(app, "XDG_DATA_HOME", ".local/share");
}

std::expected<os::Path, FrameworkError> resolve_app_local_data_dir(const AppHandle& app) {
  return app_folder(app, "XDG_CACHE_HOME", ".cache");
}

}  // namespace framewell_desktop::webhost
