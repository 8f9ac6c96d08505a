// The host's own origin served from memory: the browser pauses each request for it and the
// engine answers with the application's file, or with "not found".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "webhost/engine/devtools_connection.hpp"
#include "webhost/engine/host.hpp"
#include "webhost/json.hpp"

namespace framewell_desktop::webhost::engine {

// The path of the file that `url` asks for when it is an address of the host's own origin, its
// query and fragment left off ("/index.html" for the origin itself); nothing for other addresses.
std::optional<std::string> host_asset_path(std::string_view url);
// The bytes as standard base64 with padding.
std::string base64(std::span<const std::uint8_t> bytes);
// The Content-Type that a file is served with, by its extension.
std::string content_type(std::string_view path);

class AssetServer {
 public:
  AssetServer(DevToolsConnection& connection, const EngineHost& host) : connection_(connection), host_(host) {}
  // Fetch.requestPaused in the window's session: fulfilled from the host's files when the
  // address is of the host's origin, else let through.
  void request_paused(std::string session, const json::Value& params);

 private:
  DevToolsConnection& connection_;
  const EngineHost& host_;
};

}  // namespace framewell_desktop::webhost::engine
