// The setup step's sequence, the error page and its data URL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/setup.hpp"
#include "os/path.hpp"

namespace fd = framewell_desktop;
using fd::app::html_escape;
using fd::app::startup_error_page;
using fd::app::to_data_url;

namespace {

std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

TEST(HtmlEscape, AmpersandFirstThenAngleBrackets) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"a < b > c & d", "a &lt; b &gt; c &amp; d"},
      // An entity already in the text is shown as written.
      {"&lt;&amp;", "&amp;lt;&amp;amp;"},
      {R"("quoted" 'single')", R"("quoted" 'single')"},
      {"<<&>>", "&lt;&lt;&amp;&gt;&gt;"},
  };
  for (const auto& c : cases) EXPECT_EQ(html_escape(c.in), c.out) << c.in;
}

TEST(ToDataUrl, CopiesUnreservedBytesAndEscapesEveryOtherByte) {
  const struct {
    std::string page, encoded;
  } cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {" <>", "%20%3C%3E"},
      {"!\"#$&'()*+,/:;=?@[]", "%21%22%23%24%26%27%28%29%2A%2B%2C%2F%3A%3B%3D%3F%40%5B%5D"},
      {"\n\t\x7f", "%0A%09%7F"},
      {"\xeb\xa1\x9c", "%EB%A1%9C"},  // the heading's first syllable, byte by byte
  };
  for (const auto& c : cases) EXPECT_EQ(to_data_url(c.page), "data:text/html;charset=utf-8," + c.encoded) << c.page;
}

TEST(StartupErrorPage, IsTheOneLinePageWithBothTextsEscaped) {
  const std::string page = startup_error_page("spawn server.ts: <denied> & gone\nsecond", "/d/\xed\x8e\xb8/logs");
  EXPECT_EQ(page,
            "<!doctype html><meta charset=utf-8><title>Orvik Video Editor</title>"
            "<body style='font-family:system-ui;margin:2rem;max-width:60rem'>"
            "<h2>\xeb\xa1\x9c\xec\xbb\xac \xed\x8e\xb8\xec\xa7\x91 \xec\x84\x9c\xeb\xb2\x84\xeb\xa5\xbc "
            "\xec\x8b\x9c\xec\x9e\x91\xed\x95\x98\xec\xa7\x80 \xeb\xaa\xbb\xed\x96\x88\xec\x8a\xb5\xeb\x8b\x88\xeb\x8b\xa4"
            "</h2><pre style='white-space:pre-wrap'>spawn server.ts: &lt;denied&gt; &amp; gone\nsecond</pre>"
            "<p>\xeb\xa1\x9c\xea\xb7\xb8 \xec\x9c\x84\xec\xb9\x98: <code>/d/\xed\x8e\xb8/logs</code></p></body>");
  // As a data URL the page survives byte for byte, line feed included.
  const std::string url = to_data_url(page);
  EXPECT_NE(url.find("%0A"), std::string::npos);
  EXPECT_EQ(percent_decode(url.substr(std::string_view("data:text/html;charset=utf-8,").size())), page);
}

// Records what the setup step asks of its operations, and what stderr held at each moment.
class SetupStep : public ::testing::Test {
 protected:
  fd::webhost::AppHandle app = fd::webhost::make_engineless_app_handle(fd::webhost::new_app_builder(), {});
  std::expected<fd::os::Path, std::string> data_dir = fd::os::from_utf8("/data/\xed\x8e\xb8");
  std::expected<std::string, std::string> start_result;
  std::expected<void, std::string> window_result;
  std::vector<std::string> calls;
  std::vector<std::string> window_addresses;
  std::string stderr_at_window;

  std::expected<void, std::string> run() {
    ::testing::internal::CaptureStderr();
    fd::app::SetupOperations ops{
        [this](const fd::webhost::AppHandle&) {
          calls.push_back("resolve_data_dir");
          return data_dir;
        },
        [this](const fd::webhost::AppHandle&) {
          calls.push_back("start_sidecars");
          return start_result;
        },
        [this](const fd::webhost::AppHandle&, std::string_view address) {
          calls.push_back("create_main_window");
          window_addresses.emplace_back(address);
          stderr_at_window = ::testing::internal::GetCapturedStderr();
          ::testing::internal::CaptureStderr();
          return window_result;
        },
        [this](const fd::webhost::AppHandle&) { calls.push_back("end_stored_sidecars"); },
    };
    auto result = fd::app::run_setup(app, ops);
    after_window = ::testing::internal::GetCapturedStderr();
    return result;
  }
  std::string after_window;
};

TEST_F(SetupStep, EditorAddressOpensTheWindowWithoutALine) {
  start_result = "http://127.0.0.1:3000";
  ASSERT_TRUE(run());
  EXPECT_EQ(calls, (std::vector<std::string>{"resolve_data_dir", "start_sidecars", "create_main_window"}));
  EXPECT_EQ(window_addresses, std::vector<std::string>{"http://127.0.0.1:3000"});
  EXPECT_EQ(stderr_at_window, "");
  EXPECT_EQ(after_window, "");
}

TEST_F(SetupStep, StartFailureWritesTheLineThenOpensTheErrorPage) {
  const std::string failure = "sidecar exited early with exit code: 1 <&>\nsee log";
  const struct {
    std::expected<fd::os::Path, std::string> data_dir;
    std::string log_folder;
  } cases[] = {
      {fd::os::from_utf8("/data/\xed\x8e\xb8"), fd::os::to_utf8_lossy(fd::os::path_join(fd::os::from_utf8("/data/\xed\x8e\xb8"), "logs"))},
      {std::unexpected("unknown path"), "."},
  };
  for (const auto& c : cases) {
    calls.clear();
    window_addresses.clear();
    data_dir = c.data_dir;
    start_result = std::unexpected(failure);
    ASSERT_TRUE(run()) << "a failed start is not a failed step";
    // The line holds the text unescaped and is out before the window is requested.
    EXPECT_EQ(stderr_at_window, "[framewell-desktop] " + failure + "\n");
    EXPECT_EQ(after_window, "");
    ASSERT_EQ(window_addresses.size(), 1u);
    EXPECT_EQ(window_addresses[0], to_data_url(startup_error_page(failure, c.log_folder)));
  }
}

#ifdef _WIN32
TEST_F(SetupStep, LogFolderKeepsItsPrefixAndShowsUnpairedSurrogatesAsReplacement) {
  data_dir = fd::os::Path(LR"(\\?\C:\d)") + L"\xD800";
  start_result = std::unexpected("x");
  ASSERT_TRUE(run());
  ASSERT_EQ(window_addresses.size(), 1u);
  EXPECT_EQ(window_addresses[0], to_data_url(startup_error_page("x", "\\\\?\\C:\\d\xef\xbf\xbd\\logs")));
}
#endif

TEST_F(SetupStep, WindowFailureEndsTheStoredSidecarsAndIsPassedUpOnEitherAddress) {
  window_result = std::unexpected("window label main is taken");
  for (auto start : {std::expected<std::string, std::string>("http://127.0.0.1:3000"),
                     std::expected<std::string, std::string>(std::unexpected("sidecar exited early with exit code: 1"))}) {
    calls.clear();
    start_result = start;
    auto result = run();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "window label main is taken");
    // The host ends the process on a failed step, so the sidecars are ended before it returns.
    EXPECT_EQ(calls, (std::vector<std::string>{"resolve_data_dir", "start_sidecars", "create_main_window",
                                               "end_stored_sidecars"}));
  }
}

}  // namespace
