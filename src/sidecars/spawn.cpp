// Starting one sidecar with its log file.
#include "sidecars/spawn.hpp"

namespace framewell_desktop {

std::expected<os::ChildProcess, std::string> spawn_sidecar(const os::Path& runtime, const os::Path& server_dir,
                                                           const std::string& script, const SidecarEnvironment& env,
                                                           const os::Path& log_path) {
  auto log = os::open_child_log(log_path);
  if (!log) return std::unexpected("log " + os::to_utf8_lossy(log_path) + ": " + log.error());
  auto log_copy = os::duplicate_handle(*log);
  if (!log_copy) return std::unexpected(log_copy.error());

  os::LaunchRequest request;
  request.program = runtime;
  request.args = {"--import", "tsx", script};
  request.working_dir = server_dir;
  request.env = env;
  request.stdout_handle = &*log;
  request.stderr_handle = &*log_copy;
  auto child = os::launch_process(request);
  // Both log handles close when this returns; the child holds its own copies.
  if (!child) return std::unexpected("spawn " + script + ": " + child.error());
  return std::move(*child);
}

}  // namespace framewell_desktop
