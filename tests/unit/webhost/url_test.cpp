// Absolute URL parsing and serialization as window addresses need it.
#include <gtest/gtest.h>

#include <string>

#include "webhost/url.hpp"

namespace {

using framewell_desktop::webhost::parse_url;

TEST(ParseUrl, SerializesByTheStandardRules) {
  const struct {
    std::string input, serialized;
  } cases[] = {
      // The editor's address gains its path; default ports go, leading zeros of a port go.
      {"http://127.0.0.1:3000", "http://127.0.0.1:3000/"},
      {"http://127.0.0.1:", "http://127.0.0.1/"},
      {"http://127.0.0.1:80", "http://127.0.0.1/"},
      {"https://127.0.0.1:443/", "https://127.0.0.1/"},
      {"http://127.0.0.1:000443", "http://127.0.0.1:443/"},
      {"https://127.0.0.1:65535", "https://127.0.0.1:65535/"},
      {"http://127.0.0.1:0", "http://127.0.0.1:0/"},
      // Scheme and domain in lower case; surrounding spaces and inner tabs and line breaks dropped.
      {"  HTTP://LocalHost:3000/A\tB\n?Q#F ", "http://localhost:3000/AB?Q#F"},
      // IPv4 in its other notations, and a trailing dot.
      {"http://0x7f.1:8/", "http://127.0.0.1:8/"},
      {"http://2130706433/", "http://127.0.0.1/"},
      {"http://0177.0.0.01/", "http://127.0.0.1/"},
      {"http://127.0.0.1./", "http://127.0.0.1/"},
      {"http://%31%32%37.0.0.1/", "http://127.0.0.1/"},
      // IPv6, compressed to the longest zero run.
      {"http://[0:0:0:0:0:0:0:1]:3000/", "http://[::1]:3000/"},
      {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
      {"http://[::ffff:127.0.0.1]/", "http://[::ffff:7f00:1]/"},
      // Paths: dot segments resolved, backslashes as slashes, unsafe bytes escaped.
      {"http://h/a/./b/../c", "http://h/a/c"},
      {"http://h/a/%2e%2E/b/.", "http://h/b/"},
      {"http://h/..", "http://h/"},
      {"http:\\\\h\\a\\b", "http://h/a/b"},
      {"http:h/x", "http://h/x"},
      {"http://h/a b<\"{^}`>\xed\x8e\xb8", "http://h/a%20b%3C%22%7B%5E%7D%60%3E%ED%8E%B8"},
      {"http://h?a b'\"#c d`", "http://h/?a%20b%27%22#c%20d%60"},
      {"http://u:p:q@h/", "http://u:p%3Aq@h/"},
      {"http://a@b@h/", "http://a%40b@h/"},
      // The error page's data URL passes through unchanged as an opaque path.
      {"data:text/html;charset=utf-8,%3C%21doctype%20html%3E%EB%A1%9C", "data:text/html;charset=utf-8,%3C%21doctype%20html%3E%EB%A1%9C"},
      {"data:text/plain,a b?c d#e f", "data:text/plain,a b?c%20d#e%20f"},
      {"data:,\x01\xed\x8e\xb8 ", "data:,%01%ED%8E%B8"},
      {"mailto:x@y", "mailto:x@y"},
      {"foo://Host:99/p?q", "foo://Host:99/p?q"},
      {"foo://h", "foo://h"},
      {"foo:/a/../b", "foo:/b"},
      {"foo:/.//p", "foo:/.//p"},
  };
  for (const auto& c : cases) {
    auto url = parse_url(c.input);
    ASSERT_TRUE(url) << c.input << ": " << url.error();
    EXPECT_EQ(url->serialize(), c.serialized) << c.input;
  }
}

TEST(ParseUrl, RefusesWhatIsNoAbsoluteUrl) {
  const struct {
    std::string input, reason;
  } cases[] = {
      {"http://127.0.0.1:abc", "invalid port number"},
      {"http://127.0.0.1:3000x/", "invalid port number"},
      {"http://127.0.0.1:30 00", "invalid port number"},
      {"http://127.0.0.1:65536", "port number out of range"},
      {"http://127.0.0.1:99999999999999999999", "port number out of range"},
      {"http://", "missing host"},
      {"http://:80/", "missing host"},
      {"http://u@/", "missing host"},
      {"http://1.2.3.4.5/", "invalid IPv4 address"},
      {"http://256.0.0.1/", "invalid IPv4 address"},
      {"http://1.2.3.09/", "invalid IPv4 address"},
      {"http://4294967296/", "invalid IPv4 address"},
      {"http://[::1/", "invalid IPv6 address"},
      {"http://[1:2:3:4:5:6:7:8:9]/", "invalid IPv6 address"},
      {"http://[::1::]/", "invalid IPv6 address"},
      {"http://a<b/", "forbidden domain code point"},
      {"http://a%25b/", "forbidden domain code point"},
      {"http://\xed\x8e\xb8.kr/", "international domain names are not supported"},
      {"foo://a b/", "forbidden host code point"},
      {"127.0.0.1:3000", "relative URL without a base"},
      {"/path", "relative URL without a base"},
      {"", "relative URL without a base"},
      {"file:///tmp/x", "file URLs are not supported"},
  };
  for (const auto& c : cases) {
    auto url = parse_url(c.input);
    ASSERT_FALSE(url) << c.input << " parsed as " << url->serialize();
    EXPECT_EQ(url.error(), c.reason) << c.input;
  }
}

}  // namespace
