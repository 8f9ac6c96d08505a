// The browser on POSIX systems: the protocol pipe on descriptors 3 and 4, Debian's Chromium.
#include "webhost/engine/browser_process.hpp"

#include "os/env.hpp"
#include "os/fs.hpp"
#include "webhost/engine/platform.hpp"

namespace framewell_desktop::webhost::engine {

void hand_over_pipe(os::LaunchRequest& request, const os::Pipe& commands, const os::Pipe& answers) {
  // --remote-debugging-pipe reads commands on 3 and writes answers and events on 4.
  request.handles.push_back({&commands.read_end, 3});
  request.handles.push_back({&answers.write_end, 4});
}

std::expected<os::Path, std::string> find_browser() {
  if (auto chosen = os::env_var_raw(browser_override_variable); chosen && !chosen->empty()) {
    if (!os::path_exists(*chosen))
      return std::unexpected("the browser named by " + std::string(browser_override_variable) + " does not exist: " +
                             os::to_utf8_lossy(*chosen));
    return *chosen;
  }
  // The program itself, not the launcher script on the PATH, which adds switches of its own.
  const os::Path debian = "/usr/lib/chromium/chromium";
  if (os::path_exists(debian)) return debian;
  return std::unexpected("no Chromium browser found (looked for " + debian + "; " +
                         std::string(browser_override_variable) + " may name one)");
}

}  // namespace framewell_desktop::webhost::engine
