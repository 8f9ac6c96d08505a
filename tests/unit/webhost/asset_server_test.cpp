// The asset server's rules: which addresses are the host's own files, and the body's encoding.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "webhost/engine/asset_server.hpp"

namespace framewell_desktop::webhost::engine {
namespace {

TEST(AssetServer, OnlyAddressesOfTheHostsOwnOriginAreServedFromMemory) {
  const struct {
    const char* url;
    std::optional<std::string> path;
  } cases[] = {
      {"http://orvik.localhost", "/index.html"},
      {"http://orvik.localhost/", "/index.html"},
      {"http://orvik.localhost/?from=start#top", "/index.html"},
      {"http://orvik.localhost/assets/app.js?v=3", "/assets/app.js"},
      {"http://orvik.localhost/page.html#part", "/page.html"},
      // Other origins that begin with the same text.
      {"http://orvik.localhost.example.org/index.html", std::nullopt},
      {"http://orvik.localhostx/", std::nullopt},
      {"http://orvik.localhost:8080/", std::nullopt},
      {"https://orvik.localhost/", std::nullopt},
      {"http://127.0.0.1:3000/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(host_asset_path(c.url), c.path) << c.url;
}

// Every 3 bytes become 4 characters. One leftover byte gives 2 characters plus `==`, and two give
// 3 plus `=`: `f` (0x66) splits into 011001 and 10 + 0000, which is `Zg==`. The last two cases
// show the alphabet's `/` and `+`.
TEST(AssetServer, BodiesAreStandardBase64WithPadding) {
  const struct {
    std::vector<std::uint8_t> bytes;
    const char* text;
  } cases[] = {
      {{}, ""},
      {{'f'}, "Zg=="},
      {{'f', 'o'}, "Zm8="},
      {{'f', 'o', 'o'}, "Zm9v"},
      {{'f', 'o', 'o', 'b'}, "Zm9vYg=="},
      {{'f', 'o', 'o', 'b', 'a'}, "Zm9vYmE="},
      {{'f', 'o', 'o', 'b', 'a', 'r'}, "Zm9vYmFy"},
      {{0x00, 0x00, 0x00}, "AAAA"},
      {{0xff, 0xff, 0xff, 0xfe}, "/////g=="},
      {{0xfb, 0xef, 0xbe}, "++++"},
  };
  for (const auto& c : cases) EXPECT_EQ(base64(c.bytes), c.text) << c.text;
}

}  // namespace
}  // namespace framewell_desktop::webhost::engine
