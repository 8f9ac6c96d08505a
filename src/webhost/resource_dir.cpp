// The folder that holds the program's resources: the executable's own folder on every platform.
#include "os/fs.hpp"
#include "os/path.hpp"
#include "webhost/app.hpp"

namespace framewell_desktop::webhost {

std::expected<os::Path, FrameworkError> resolve_resource_dir(const AppHandle&) {
  auto exe = os::current_exe_path();
  if (!exe) return std::unexpected(FrameworkError{FrameworkError::Kind::Other, exe.error()});
  auto folder = os::path_parent(*exe);
  if (!folder) return std::unexpected(FrameworkError{FrameworkError::Kind::UnknownPath, ""});
  return std::move(*folder);
}

}  // namespace framewell_desktop::webhost
