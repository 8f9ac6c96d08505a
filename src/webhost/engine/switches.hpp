// The browser's command line: the application's switch groups and the window host's own switches.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace framewell_desktop::webhost {

struct EngineSwitch {
  std::string name;  // written with its leading "--"
  std::optional<std::string> value;
};

}  // namespace framewell_desktop::webhost

namespace framewell_desktop::webhost::engine {

// The browser's command line after the program name: the switch groups' entries in order.
std::vector<std::string> switch_group_arguments(const std::vector<std::vector<EngineSwitch>>& groups);

struct HostSwitchInputs {
  std::optional<std::string> remote_debugging_port;  // the variable's value when it is valid Unicode
  std::string user_data_dir;                         // UTF-8 text of the engine's cache folder
  std::string log_file;                              // UTF-8 text of the verbose log's path
};
// The window host's own switches, which follow the switch groups.
std::vector<std::string> host_switches(const HostSwitchInputs& inputs);

// The features that the host turns off, all in its one "--disable-features" switch.
inline constexpr const char* disabled_features =
    "BackForwardCache,Translate,MediaRouter,OptimizationHints,AutofillServerCommunication";

}  // namespace framewell_desktop::webhost::engine
