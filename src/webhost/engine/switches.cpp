// The browser's command line: the switch groups' entries, then the host's own switches.
#include <string>

#include "webhost/engine/switches.hpp"
#include "webhost/engine_env.hpp"

namespace framewell_desktop::webhost::engine {

std::vector<std::string> switch_group_arguments(const std::vector<std::vector<EngineSwitch>>& groups) {
  std::vector<std::string> out;
  for (const auto& group : groups) {
    for (const auto& entry : group) {
      const auto first = entry.name.find_first_not_of('-');
      if (first == std::string::npos) continue;  // nothing but dashes, or empty
      const std::string bare = entry.name.substr(first);
      if (entry.value) {
        out.push_back("--" + bare + "=" + *entry.value);
      } else if (first > 0) {
        out.push_back("--" + bare);
      } else {
        out.push_back(bare);
      }
    }
  }
  return out;
}

std::vector<std::string> host_switches(const HostSwitchInputs& inputs) {
  std::vector<std::string> out = {
      "--remote-debugging-pipe",
      "--no-startup-window",
      "--enable-media-stream",
      std::string("--disable-features=") + disabled_features,
      // The engine runs unsandboxed; --test-type keeps the warning bar that this causes away.
      "--no-sandbox",
      "--test-type",
      "--user-data-dir=" + inputs.user_data_dir,
      "--enable-logging",
      "--v=1",
      "--log-file=" + inputs.log_file,
      // The machine has no network beyond loopback: keep the browser from calling out.
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-default-apps",
      "--disable-domain-reliability",
      "--disable-breakpad",
      "--disable-quic",
      "--no-first-run",
      "--no-default-browser-check",
      "--no-pings",
      "--password-store=basic",
  };
  const std::string port = inputs.remote_debugging_port.value_or(std::string(remote_debugging_port_default));
  if (port != "0") {
    out.push_back("--remote-debugging-port=" + port);
    out.push_back("--remote-debugging-address=127.0.0.1");
  }
  return out;
}

}  // namespace framewell_desktop::webhost::engine
