// The URL parser: a parsed URL serialises to plain ASCII that parses back to the same text, with
// a canonical scheme and no default port; parsing is a pure function of its input.
#include <cstdint>
#include <string>

#include "support/check.hpp"
#include "support/input.hpp"
#include "webhost/url.hpp"

using framewell_desktop::webhost::parse_url;
using framewell_desktop::webhost::Url;

namespace {

bool is_scheme(const std::string& s) {
  if (s.empty() || s[0] < 'a' || s[0] > 'z') return false;
  for (const char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return false;
  return true;
}

bool is_default_port(const std::string& scheme, std::uint16_t port) {
  return ((scheme == "http" || scheme == "ws") && port == 80) || ((scheme == "https" || scheme == "wss") && port == 443) ||
         (scheme == "ftp" && port == 21);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fwfuzz::as_text(data, size);
  const auto url = parse_url(input);
  const auto twice = parse_url(input);
  FW_FUZZ_CHECK(url.has_value() == twice.has_value(), fwfuzz::printable(input));
  if (!url) {
    FW_FUZZ_CHECK(!url.error().empty() && url.error() == twice.error(), fwfuzz::printable(input));
    return 0;
  }
  const std::string text = url->serialize();
  FW_FUZZ_CHECK(text == twice->serialize(), fwfuzz::printable(input));
  const auto context = [&] { return "input: " + fwfuzz::printable(input) + "\nserialised: " + fwfuzz::printable(text); };

  FW_FUZZ_CHECK(is_scheme(url->scheme), context());
  FW_FUZZ_CHECK(text.starts_with(url->scheme + ":"), context());
  FW_FUZZ_CHECK(!(url->port && is_default_port(url->scheme, *url->port)), context());
  FW_FUZZ_CHECK(!url->opaque_path || url->path.empty(), context());
  // Everything outside printable ASCII is percent-encoded; only an opaque path keeps spaces.
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    FW_FUZZ_CHECK(b >= 0x20 && b < 0x7F, context());
  }
  // A special scheme's host is a lower-case domain, an IPv4 address or a bracketed IPv6 one.
  const bool special = url->scheme == "http" || url->scheme == "https" || url->scheme == "ws" ||
                       url->scheme == "wss" || url->scheme == "ftp";
  if (special) {
    FW_FUZZ_CHECK(url->host && !url->host->empty(), context());
    for (const char c : *url->host) FW_FUZZ_CHECK(c < 'A' || c > 'Z', context());
  }

  const auto again = parse_url(text);
  FW_FUZZ_CHECK(again.has_value(), context() + "\nreparse: " + (again ? "" : again.error()));
  FW_FUZZ_CHECK(again->serialize() == text, context() + "\nreserialised: " + fwfuzz::printable(again->serialize()));
  FW_FUZZ_CHECK(again->scheme == url->scheme && again->host == url->host && again->port == url->port &&
                    again->username == url->username && again->password == url->password &&
                    again->opaque_path == url->opaque_path && again->path == url->path &&
                    again->query == url->query && again->fragment == url->fragment,
                context());
  return 0;
}
