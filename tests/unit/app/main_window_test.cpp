// Window "main": the request's address, fixed settings and diagnostic scripts, and their quoting.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/codec_probe.hpp"
#include "app/main_window.hpp"
#include "os/env.hpp"
#include "support/env_guard.hpp"
#include "webhost/json.hpp"

namespace fd = framewell_desktop;
using fd::webhost::json::quote;
using fd::app::main_window_request;

namespace {

struct QuoteCase {
  std::string input;
  std::string expected;
};

TEST(JsonQuote, EscapesOnlyQuotesBackslashesAndC0Controls) {
  const QuoteCase cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {R"(C:\media\clip "one".mp4)", R"("C:\\media\\clip \"one\".mp4")"},
      {"a\tb\nc\rd", R"("a\u0009b\u000ac\u000dd")"},
      {std::string("\0\x1f", 2), R"("\u0000\u001f")"},
      // No short forms and no escapes above U+001F: DEL, "/", U+2028 and non-ASCII stay.
      {"\x7f/\xe2\x80\xa8\xe2\x80\xa9 \xed\x8e\xb8\xec\xa7\x91", "\"\x7f/\xe2\x80\xa8\xe2\x80\xa9 \xed\x8e\xb8\xec\xa7\x91\""},
      {"\\\"", R"("\\\"")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.input), c.expected) << c.input;
}

class MainWindowRequest : public ::testing::Test {
 protected:
  void SetUp() override { clear(); }
  void clear() {
    diag_.unset();
    diag_mp4_.unset();
  }
  static void set(const char* name, const std::string& value) {
    ASSERT_TRUE(fd::os::set_env_var(name, fd::os::from_utf8(value)));
  }
  // Both variables are put back as they were when the test ends.
  test_support::EnvGuard diag_{"FRAMEWELL_DIAG"}, diag_mp4_{"FRAMEWELL_DIAG_MP4"};
};

TEST_F(MainWindowRequest, FixedSettingsAndSerializedAddress) {
  const struct {
    std::string address, url;
  } cases[] = {
      {"http://127.0.0.1:3000", "http://127.0.0.1:3000/"},
      {"http://127.0.0.1:", "http://127.0.0.1/"},
      {"http://127.0.0.1:80", "http://127.0.0.1/"},
      // Attach values that only add a path, query or fragment stay on 127.0.0.1; a backslash
      // separates the path in an http address, so an "@" after it is no user name.
      {"http://127.0.0.1:3000/x@example.com", "http://127.0.0.1:3000/x@example.com"},
      {"http://127.0.0.1:3000?u=a@b", "http://127.0.0.1:3000/?u=a@b"},
      {"http://127.0.0.1:3000#@example.com", "http://127.0.0.1:3000/#@example.com"},
      {"http://127.0.0.1:3000\\@example.com", "http://127.0.0.1:3000/@example.com"},
      {"data:text/html;charset=utf-8,%3C%21doctype%20html%3E", "data:text/html;charset=utf-8,%3C%21doctype%20html%3E"},
  };
  for (const auto& c : cases) {
    auto request = main_window_request(c.address);
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(request->url, c.url);
    EXPECT_EQ(request->label, "main");
    EXPECT_EQ(request->title, "Orvik Video Editor 0.1.1");
    EXPECT_EQ(request->inner_width, 1440);
    EXPECT_EQ(request->inner_height, 900);
    EXPECT_EQ(request->min_inner_width, 960);
    EXPECT_EQ(request->min_inner_height, 600);
    EXPECT_TRUE(request->init_scripts.empty());
  }
}

TEST_F(MainWindowRequest, AddressThatIsNoUrlOrLeaves127001IsRefusedWithItsReason) {
  const struct {
    std::string address, error;
  } cases[] = {
      {"http://127.0.0.1:abc", "invalid editor address http://127.0.0.1:abc: invalid port number"},
      {"http://127.0.0.1:65536", "invalid editor address http://127.0.0.1:65536: port number out of range"},
      {"http://127.0.0.1:-1", "invalid editor address http://127.0.0.1:-1: invalid port number"},
      // Valid addresses that leave this machine, or name a user on it: the attach value made
      // "127.0.0.1" a user name (and a password after it), or the host another name.
      {"http://127.0.0.1:80@example.com",
       "invalid editor address http://127.0.0.1:80@example.com: the address must name a port on 127.0.0.1"},
      {"http://127.0.0.1:pw@example.com:3000",
       "invalid editor address http://127.0.0.1:pw@example.com:3000: the address must name a port on 127.0.0.1"},
      {"http://127.0.0.1:@127.0.0.1:3000",
       "invalid editor address http://127.0.0.1:@127.0.0.1:3000: the address must name a port on 127.0.0.1"},
      {"http://127.0.0.1:pw@0x7f.1:3000",
       "invalid editor address http://127.0.0.1:pw@0x7f.1:3000: the address must name a port on 127.0.0.1"},
      {"http://127.0.0.1:80@localhost",
       "invalid editor address http://127.0.0.1:80@localhost: the address must name a port on 127.0.0.1"},
      {"http://127.0.0.1:80@127.0.0.2",
       "invalid editor address http://127.0.0.1:80@127.0.0.2: the address must name a port on 127.0.0.1"},
  };
  for (const auto& c : cases) {
    auto request = main_window_request(c.address);
    ASSERT_FALSE(request) << c.address;
    EXPECT_EQ(request.error(), c.error);
  }
}

TEST_F(MainWindowRequest, DiagnosticScriptsFollowTheVariablesInOrder) {
  const std::string probe(fd::app::codec_probe_script());
  const struct {
    std::optional<std::string> mp4, diag;
    std::vector<std::string> scripts;
  } cases[] = {
      {std::nullopt, std::nullopt, {}},
      {std::nullopt, "0", {probe}},
      {std::nullopt, "", {probe}},
      {std::nullopt, "false", {probe}},
      {"", std::nullopt, {R"(window.__FWDIAG_MP4="";)"}},
      {R"(C:\v\"a".mp4)", std::nullopt, {R"(window.__FWDIAG_MP4="C:\\v\\\"a\".mp4";)"}},
      {"http://127.0.0.1:9/a.webm", "1", {R"(window.__FWDIAG_MP4="http://127.0.0.1:9/a.webm";)", probe}},
  };
  for (const auto& c : cases) {
    clear();
    if (c.mp4) set("FRAMEWELL_DIAG_MP4", *c.mp4);
    if (c.diag) set("FRAMEWELL_DIAG", *c.diag);
    // The same scripts go with the editor's address and with the error page.
    for (const char* address : {"http://127.0.0.1:3000", "data:text/html;charset=utf-8,x"}) {
      auto request = main_window_request(address);
      ASSERT_TRUE(request);
      std::vector<std::string> texts;
      for (const auto& s : request->init_scripts) {
        EXPECT_TRUE(s.main_frame_only);
        texts.push_back(s.text);
      }
      EXPECT_EQ(texts, c.scripts) << c.mp4.value_or("<unset>") << " / " << c.diag.value_or("<unset>");
    }
  }
}

TEST_F(MainWindowRequest, VariableThatIsNotValidUnicodeCountsAsAbsent) {
#ifdef _WIN32
  const fd::os::NativeString invalid = L"a\xD800";
#else
  const fd::os::NativeString invalid = "a\xff";
#endif
  ASSERT_TRUE(fd::os::set_env_var("FRAMEWELL_DIAG", invalid));
  ASSERT_TRUE(fd::os::set_env_var("FRAMEWELL_DIAG_MP4", invalid));
  auto request = main_window_request("http://127.0.0.1:3000");
  ASSERT_TRUE(request);
  EXPECT_TRUE(request->init_scripts.empty());
}

TEST(CodecProbeScript, IsTheFixedSizeAsciiScriptPostingToTheCollector) {
  const auto script = fd::app::codec_probe_script();
  EXPECT_EQ(script.size(), 1170u);
  for (const char c : script) {
    ASSERT_TRUE(static_cast<unsigned char>(c) < 0x80) << "non-ASCII byte in the probe";
  }
  // The collector's address occurs once, so a test can point the probe elsewhere by replacing it.
  EXPECT_EQ(script.find("http://127.0.0.1:3999/"), script.rfind("http://127.0.0.1:3999/"));
  EXPECT_NE(script.find("http://127.0.0.1:3999/"), std::string_view::npos);
  EXPECT_EQ(script.find("3999"), script.rfind("3999"));
}

}  // namespace
