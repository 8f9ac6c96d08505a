// The browser on Windows: the protocol pipe as two inherited handles named on the command line,
// an installed Edge or Chrome.
#include "webhost/engine/browser_process.hpp"

#include <cstdint>

#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/path.hpp"
#include "webhost/engine/platform.hpp"

namespace framewell_desktop::webhost::engine {

// Adds both pipe ends to the inherited handles and names them on one switch: the command pipe's
// read end first, the answer pipe's write end second. The child therefore reads commands from the
// first handle and writes answers to the second.
void hand_over_pipe(os::LaunchRequest& request, const os::Pipe& commands, const os::Pipe& answers) {
  // An inherited handle keeps its value in the child, which reads it from the switch.
  request.handles.push_back({&commands.read_end, std::nullopt});
  request.handles.push_back({&answers.write_end, std::nullopt});
  // Each handle value is written as an unsigned decimal number, with a comma between the two, for
  // example "--remote-debugging-io-pipes=412,416".
  request.args.push_back("--remote-debugging-io-pipes=" +
                         std::to_string(reinterpret_cast<std::uintptr_t>(commands.read_end.get())) + "," +
                         std::to_string(reinterpret_cast<std::uintptr_t>(answers.write_end.get())));
}

std::expected<os::Path, std::string> find_browser() {
  // A non-empty override wins outright. If it names a missing file, the search fails with that
  // error instead of falling back to the installed browsers.
  if (auto chosen = os::env_var_raw(browser_override_variable); chosen && !chosen->empty()) {
    if (!os::path_exists(*chosen))
      return std::unexpected("the browser named by " + std::string(browser_override_variable) +
                             " does not exist: " + os::to_utf8_lossy(*chosen));
    return *chosen;
  }
  // The order of the entries is the order of preference: Edge in either Program Files folder, then
  // Chrome in either, then the per-user Chrome and Chromium installs.
  const std::pair<const char*, const char*> candidates[] = {
      {"ProgramFiles(x86)", "Microsoft\\Edge\\Application\\msedge.exe"},
      {"ProgramFiles", "Microsoft\\Edge\\Application\\msedge.exe"},
      {"ProgramFiles", "Google\\Chrome\\Application\\chrome.exe"},
      {"ProgramFiles(x86)", "Google\\Chrome\\Application\\chrome.exe"},
      {"LOCALAPPDATA", "Google\\Chrome\\Application\\chrome.exe"},
      {"LOCALAPPDATA", "Chromium\\Application\\chrome.exe"},
  };
  for (const auto& [variable, relative] : candidates) {
    auto base = os::env_var_raw(variable);
    // An unset or empty variable skips its candidate, so no path is ever built on an empty base.
    if (!base || base->empty()) continue;
    const os::Path path = os::path_join(*base, relative);
    if (os::path_exists(path)) return path;
  }
  return std::unexpected("no Chromium-family browser found (looked for Edge and Chrome under Program Files; " +
                         std::string(browser_override_variable) + " may name one)");
}

}  // namespace framewell_desktop::webhost::engine
