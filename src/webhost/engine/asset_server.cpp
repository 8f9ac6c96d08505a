// The host's own origin served from memory.
#include "webhost/engine/asset_server.hpp"

#include <vector>

#include "webhost/engine/engine.hpp"

namespace framewell_desktop::webhost::engine {

using json::Value;

// The address must begin with host_origin and, if longer, go on with '/', so one that merely
// extends the origin's text is refused. Example: the origin plus "/app.js?v=2#top" gives
// "/app.js"; the bare origin, or the origin plus "/", gives "/index.html".
std::optional<std::string> host_asset_path(std::string_view url) {
  const std::string_view origin = host_origin;
  if (url.compare(0, origin.size(), origin) != 0 || (url.size() > origin.size() && url[origin.size()] != '/'))
    return std::nullopt;
  std::string path(url.substr(origin.size()));
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty() || path == "/") path = "/index.html";
  return path;
}

// Each three bytes become four characters. One or two leftover bytes become two or three
// characters, padded with '=' to four. Example: four bytes give one full group plus two characters
// and "==", eight characters in all.
std::string base64(std::span<const std::uint8_t> bytes) {
  static constexpr char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], table[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = bytes[i] << 16;
    out += {table[v >> 18], table[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], '='};
  }
  return out;
}

std::string content_type(std::string_view path) {
  // Only the text after the last dot counts, and the match is case-sensitive. So "a.tar.gz",
  // "INDEX.HTML" and a path with no dot all get application/octet-stream.
  const auto dot = path.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? "" : path.substr(dot + 1);
  if (ext == "html" || ext == "htm") return "text/html; charset=utf-8";
  if (ext == "js" || ext == "mjs") return "text/javascript; charset=utf-8";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "json") return "application/json";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "ico") return "image/x-icon";
  if (ext == "wasm") return "application/wasm";
  return "application/octet-stream";
}

void AssetServer::request_paused(const std::string session, const Value& params) {
  auto request_id = params.string_at("requestId");
  // A paused request without a requestId cannot be answered, so it is left as it is.
  if (!request_id) return;
  const Value* request = params.find("request");
  const std::string url = request != nullptr ? request->string_at("url").value_or("") : "";
  const auto path = host_asset_path(url);
  // Addresses outside the host's origin are continued unchanged for the browser to load itself.
  if (!path) {
    connection_.send("Fetch.continueRequest", Value(json::Object{{"requestId", *request_id}}), session);
    return;
  }
  std::optional<std::vector<std::uint8_t>> body;
  // With no asset callback, or no file under the path, the reply is a 404 with a plain-text "not
  // found" body. Either way the body is sent base64-encoded.
  if (host_.asset) body = host_.asset(*path);
  const bool found = body.has_value();
  if (!found) body = std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'f', 'o', 'u', 'n', 'd'};
  json::Array headers;
  headers.emplace_back(json::Object{{"name", "Content-Type"},
                                    {"value", found ? content_type(*path) : "text/plain; charset=utf-8"}});
  connection_.send("Fetch.fulfillRequest",
                   Value(json::Object{{"requestId", *request_id},
                                      {"responseCode", found ? 200 : 404},
                                      {"responseHeaders", Value(std::move(headers))},
                                      {"body", base64(*body)}}),
                   session);
}

}  // namespace framewell_desktop::webhost::engine
