// Environment variables that the host's engine layer reads.
#pragma once

#include <string_view>

namespace framewell_desktop::webhost {

// The port of the engine's remote-debugging endpoint on 127.0.0.1; exactly "0" turns it off.
inline constexpr std::string_view remote_debugging_port_variable = "CEF_REMOTE_DEBUGGING_PORT";

}  // namespace framewell_desktop::webhost
