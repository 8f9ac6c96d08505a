// The shell's data folder: FRAMEWELL_DATA_DIR whenever it exists, else the host's app-data folder.
#include "sidecars/data_dir.hpp"

#include "os/env.hpp"

namespace framewell_desktop {

std::expected<os::Path, std::string> resolve_data_dir(const webhost::AppHandle& app) {
  // Read raw: an empty value or one that is not valid Unicode still names the folder.
  if (auto value = os::env_var_raw("FRAMEWELL_DATA_DIR")) return std::move(*value);
  auto folder = webhost::resolve_app_data_dir(app);
  if (!folder) return std::unexpected(webhost::describe_framework_error(folder.error()));
  return std::move(*folder);
}

}  // namespace framewell_desktop
