// The host's folders: per-user folders joined with the application identifier, and the
// resource folder, which is the executable's own folder on every platform.
#include "os/fs.hpp"
#include "os/path.hpp"
#include "os/user_dirs.hpp"
#include "webhost/app_core.hpp"

namespace framewell_desktop::webhost {
namespace {

std::expected<os::Path, FrameworkError> app_folder(const AppHandle& app, std::optional<os::Path> base) {
  if (!base) return std::unexpected(FrameworkError{FrameworkError::Kind::UnknownPath, ""});
  return os::path_join(*base, app.core().context.config.identifier);
}

}  // namespace

std::expected<os::Path, FrameworkError> resolve_app_data_dir(const AppHandle& app) {
  return app_folder(app, os::user_data_dir());
}

std::expected<os::Path, FrameworkError> resolve_app_local_data_dir(const AppHandle& app) {
  return app_folder(app, os::user_local_data_dir());
}

std::expected<os::Path, FrameworkError> resolve_resource_dir(const AppHandle&) {
  auto folder = os::current_exe_dir();
  if (!folder) return std::unexpected(FrameworkError{FrameworkError::Kind::Other, std::move(folder.error())});
  if (!*folder) return std::unexpected(FrameworkError{FrameworkError::Kind::UnknownPath, ""});
  return std::move(**folder);
}

}  // namespace framewell_desktop::webhost
