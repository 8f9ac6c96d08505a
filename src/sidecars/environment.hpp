// The sidecars' environment: the ordered variables both sidecars receive over the shell's own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace framewell_desktop {

// The sidecars' addresses: this prefix, then the port.
inline constexpr std::string_view loopback_url_prefix = "http://127.0.0.1:";

using SidecarEnvironment = std::vector<std::pair<std::string, std::string>>;

// P and M are the web and MCP servers' ports, D and T the data folder's and server root's
// display texts. Never fails.
SidecarEnvironment build_sidecar_environment(std::uint16_t web_port, std::uint16_t mcp_port,
                                             const std::string& data_dir_text,
                                             const std::string& server_root_text);

}  // namespace framewell_desktop
