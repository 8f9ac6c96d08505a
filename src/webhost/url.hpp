// Absolute URL parsing and serialization by the WHATWG URL rules (no base URL, no IDNA).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framewell_desktop::webhost {

struct Url {
  std::string scheme;  // lower case, without the ":"
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialized: domain, dotted IPv4, or "[...]" IPv6
  std::optional<std::uint16_t> port;  // absent when none was given or it is the scheme's default
  // Either an opaque path (data:, mailto: and the like) or a list of segments.
  std::optional<std::string> opaque_path;
  std::vector<std::string> path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  std::string serialize() const;
};

// Parses an absolute URL. The error is a short reason ("invalid port number", ...).
// Hosts with characters outside ASCII are refused: this parser does no IDNA mapping.
std::expected<Url, std::string> parse_url(std::string_view input);

}  // namespace framewell_desktop::webhost
