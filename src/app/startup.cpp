// Process preparation before the window host exists: working folder, engine runtime folder
// (CEF_PATH) and the remote-debugging default.
#include "app/startup.hpp"

#include <cstdio>
#include <cstdlib>

#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/path.hpp"
#include "webhost/app.hpp"
#include "webhost/engine_env.hpp"

namespace framewell_desktop::app {
namespace {

constexpr std::string_view cef_path_variable = webhost::engine_runtime_variable;

// A folder counts as holding the engine runtime when any one of these names exists in it.
constexpr std::string_view runtime_entries[] = {"libcef.so", "libcef.dll", "Chromium Embedded Framework.framework"};

constexpr std::string_view no_executable_folder = "CEF executable has no parent directory";

// A failed lookup and an executable with no parent both become nullopt, and the error text is
// dropped.
std::optional<os::Path> current_executable_folder() {
  auto folder = os::current_exe_dir();
  if (!folder) return std::nullopt;
  return std::move(*folder);
}

// Calls `visit` with the path of every readable entry of the folder, in listing order, until
// it returns true; unreadable entries are skipped. Returns the accepted path.
template <class Visit>
std::optional<os::Path> first_entry(const os::Path& folder, Visit visit) {
  // A folder that cannot be listed gives nullopt, the same as one where visit accepts nothing.
  auto listing = os::read_dir_owned(folder);
  if (!listing) return std::nullopt;
  while (auto entry = listing->next()) {
    if (!*entry) continue;
    if (visit(**entry)) return (*entry)->path;
  }
  return std::nullopt;
}

}  // namespace

DevBuildTree compiled_dev_build_tree() {
  return DevBuildTree{os::from_utf8(FW_DEV_PROJECT_DIR), FW_ENGINE_BINDING_PACKAGE};
}

bool has_cef_runtime(const os::Path& folder) {
  for (const std::string_view name : runtime_entries) {
    if (os::path_exists(os::path_join(folder, name))) return true;
  }
  return false;
}

std::expected<os::Path, std::string> executable_folder_of(const os::Path& executable) {
  auto folder = os::path_parent(executable);
  if (!folder) return std::unexpected(std::string(no_executable_folder));
  return std::move(*folder);
}

// The list order is the search order: the executable's folder, then the five relative folders,
// then resources/cef under each entry of exe_folder/../lib in listing order.
std::vector<os::Path> cef_runtime_candidates(const os::Path& exe_folder) {
  std::vector<os::Path> out;
  out.push_back(exe_folder);
  for (const std::string_view rel :
       {"resources/cef", "../resources/cef", "../Resources/resources/cef", "Frameworks", "../Frameworks"}) {
    out.push_back(os::path_join(exe_folder, rel));
  }
  // Every readable entry counts, files too: they simply fail the runtime test later.
  first_entry(os::path_join(exe_folder, "../lib"), [&](const os::DirEntry& entry) {
    out.push_back(os::path_join(entry.path, "resources/cef"));
    // Returning false keeps the walk going, so every readable entry of ../lib is added.
    return false;
  });
  return out;
}

// Searches target/debug/build before target/release/build. For a binding package "pkg" the marker
// is "pkg-", so an entry named "pkg-1a2b" is searched and one named "pkgx" is not.
std::optional<os::Path> dev_cef_fallback(const DevBuildTree& tree) {
  const std::string marker = tree.binding_package + "-";
  for (const std::string_view profile : {"debug", "release"}) {
    const os::Path build = os::path_join(os::path_join(os::path_join(tree.project_folder, "target"), profile), "build");
    std::optional<os::Path> found;
    first_entry(build, [&](const os::DirEntry& entry) {
      if (!os::to_utf8_lossy(entry.name).starts_with(marker)) return false;
      found = first_entry(os::path_join(entry.path, "out"),
                          [](const os::DirEntry& out_entry) { return has_cef_runtime(out_entry.path); });
      // Returning true stops the walk only when an out folder held the runtime; a matching entry
      // without one lets the next entry be tried.
      return found.has_value();
    });
    // A debug match is returned even when release also has one.
    if (found) return found;
  }
  return std::nullopt;
}

std::optional<os::Path> find_cef_runtime(const std::optional<os::Path>& exe_folder, const DevBuildTree& tree) {
  // Without an executable folder no candidate is tried, the development fallback included.
  if (!exe_folder) return std::nullopt;
  for (os::Path& candidate : cef_runtime_candidates(*exe_folder)) {
    if (has_cef_runtime(candidate)) return std::move(candidate);
  }
  return dev_cef_fallback(tree);
}

std::expected<void, std::string> set_working_folder_to_executable() {
  auto folder = os::current_exe_dir();
  if (!folder) return std::unexpected(std::move(folder.error()));
  // Separates a failed lookup, whose own text is kept, from an executable that has no parent
  // folder.
  if (!*folder) return std::unexpected(std::string(no_executable_folder));
  return os::set_current_dir(**folder);
}

std::expected<void, std::string> publish_cef_runtime(const DevBuildTree& tree) {
  // A value that is not valid Unicode counts as absent, but stays unless a match replaces it.
  if (auto current = os::env_var(cef_path_variable); current && has_cef_runtime(os::from_utf8(*current))) return {};
  // Reached when the variable is missing, is not valid Unicode, or names a folder without the
  // runtime.
  const auto found = find_cef_runtime(current_executable_folder(), tree);
  // Finding nothing is not a failure: the variable keeps whatever value it had.
  if (!found) return {};
  if (auto written = os::set_env_var(cef_path_variable, *found); !written)
    return std::unexpected("cannot set " + std::string(cef_path_variable) + ": " + written.error());
  return {};
}

std::expected<void, std::string> apply_debug_port_default() {
  const std::string_view name = webhost::remote_debugging_port_variable;
  // Raw lookup: any existing value, even one that is not valid Unicode, is the user's choice.
  if (os::env_var_raw(name)) return {};
  if (auto written = os::set_env_var(name, os::from_utf8(webhost::remote_debugging_port_default)); !written)
    return std::unexpected("cannot set " + std::string(name) + ": " + written.error());
  return {};
}

void prepare_process() {
  // A failure in step one writes one tagged line and exits with status 1; the later steps end
  // through the window host's fatal_error instead.
  if (auto step1 = set_working_folder_to_executable(); !step1) {
    const std::string line = "[orvik-desktop] cannot set the CEF working directory: " + step1.error() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::exit(1);
  }
  // The runtime search joins its candidates onto the executable's folder rather than resolving
  // them against the working folder just set.
  if (auto step2 = publish_cef_runtime(compiled_dev_build_tree()); !step2) webhost::fatal_error(step2.error());
  if (auto step3 = apply_debug_port_default(); !step3) webhost::fatal_error(step3.error());
}

}  // namespace framewell_desktop::app
