// Process preparation before the window host exists: working folder, engine runtime folder
// (CEF_PATH) and the remote-debugging default.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/native.hpp"

namespace framewell_desktop::app {

// The build machine's tree that the last resort of the runtime search looks into.
struct DevBuildTree {
  os::Path project_folder;
  std::string binding_package;  // build folders are named "<package>-<hash>"
};

// The tree compiled into this program.
DevBuildTree compiled_dev_build_tree();

// True when the folder holds "libcef.so", "libcef.dll" or "Chromium Embedded
// Framework.framework" as an entry of any kind, links followed. Every failure counts as absent.
bool has_cef_runtime(const os::Path& folder);

// The folder of the executable's path, or "CEF executable has no parent directory".
std::expected<os::Path, std::string> executable_folder_of(const os::Path& executable);

// The folders tried in order: E, E/resources/cef, E/../resources/cef,
// E/../Resources/resources/cef, E/Frameworks, E/../Frameworks, then X/resources/cef for each
// entry X of E/../lib in listing order (taken once; a failed listing adds nothing).
std::vector<os::Path> cef_runtime_candidates(const os::Path& exe_folder);

// The first "out" entry accepted by has_cef_runtime under
// <project>/target/{debug,release}/build/<package>-*/out, in that order.
std::optional<os::Path> dev_cef_fallback(const DevBuildTree& tree);

// The first candidate that holds the runtime, else the development fallback. Without an
// executable folder nothing is searched.
std::optional<os::Path> find_cef_runtime(const std::optional<os::Path>& exe_folder, const DevBuildTree& tree);

// Step 1: the working folder becomes the executable's folder; the error is the finished text.
std::expected<void, std::string> set_working_folder_to_executable();
// Step 2: keeps a valid CEF_PATH, else publishes the first runtime folder found; the error is a
// failed write of the environment.
std::expected<void, std::string> publish_cef_runtime(const DevBuildTree& tree);
// Step 3: the remote-debugging-port variable gets its default (webhost/engine_env.hpp) only when
// it is absent.
std::expected<void, std::string> apply_debug_port_default();

// Runs the three steps in order. Ends the process with exit code 1 and a tagged line on standard
// error when the working folder cannot be set, and through the fatal path (exit code 101) when
// the environment cannot be written.
void prepare_process();

}  // namespace framewell_desktop::app
