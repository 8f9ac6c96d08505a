// The executable's folder, the same on every system once its path is known.
#include "os/fs.hpp"

#include "os/path.hpp"

namespace framewell_desktop::os {

std::expected<std::optional<Path>, std::string> current_exe_dir() {
  auto exe = current_exe_path();
  if (!exe) return std::unexpected(std::move(exe.error()));
  return path_parent(*exe);
}

}  // namespace framewell_desktop::os
