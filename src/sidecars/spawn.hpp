// Starting one sidecar: the Node runtime on one server script, its output in an emptied log.
#pragma once

#include <expected>
#include <string>

#include "os/native.hpp"
#include "os/process.hpp"
#include "sidecars/environment.hpp"

namespace framewell_desktop {

// Starts runtime with "--import", "tsx" and the script in the server folder, the environment
// set over the shell's own, the null device as input and both output streams in the log file.
// Failure texts: "log <path>: <os error>", the bare OS error text of the duplicate, or
// "spawn <script>: <lookup or OS error>".
std::expected<os::ChildProcess, std::string> spawn_sidecar(const os::Path& runtime, const os::Path& server_dir,
                                                           const std::string& script, const SidecarEnvironment& env,
                                                           const os::Path& log_path);

}  // namespace framewell_desktop
