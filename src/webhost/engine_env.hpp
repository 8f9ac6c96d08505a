// Environment variables that the host's engine layer reads, and the values the shell gives them.
#pragma once

#include <string_view>

namespace framewell_desktop::webhost {

// The port of the engine's remote-debugging endpoint on 127.0.0.1; exactly "0" turns it off.
inline constexpr std::string_view remote_debugging_port_variable = "CEF_REMOTE_DEBUGGING_PORT";
// The port the endpoint takes when the variable is absent.
inline constexpr std::string_view remote_debugging_port_default = "19305";

// The folder of the engine's runtime library.
inline constexpr std::string_view engine_runtime_variable = "CEF_PATH";

}  // namespace framewell_desktop::webhost
