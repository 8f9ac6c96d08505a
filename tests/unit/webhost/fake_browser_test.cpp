// The engine's process and pipe plumbing against a stand-in browser: launch, Ready, a browser
// that ends or sends broken messages, the command line it receives, and the start errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/path.hpp"
#include "support/display.hpp"
#include "support/env_guard.hpp"
#include "support/temp_folder.hpp"
#include "webhost/app.hpp"
#include "webhost/engine_env.hpp"

namespace framewell_desktop::webhost {
namespace {

namespace fs = std::filesystem;

// Each test gets a display and a temporary folder that serves as the cache root under both
// variable names; the browser path points at fake_browser beside the test executable, and the file
// it writes its arguments to is named.
class FakeBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_support::ensure_test_display());
    ASSERT_FALSE(temp_.path().empty());
    folder_ = fs::path(temp_.path());
    // Taken from the temporary folder's name, so each run gets its own identifier and cache
    // folder.
    identifier_ = "webhost-test-" + folder_.filename().string();
    set("XDG_CACHE_HOME", folder_.string());
    set("LOCALAPPDATA", folder_.string());
    set(std::string(remote_debugging_port_variable), "0");
    auto exe = os::current_exe_path();
    ASSERT_TRUE(exe.has_value());
    set("ORVIK_WEBHOST_BROWSER",
        os::to_utf8_lossy(os::path_join(*os::path_parent(*exe), "fake_browser" + std::string(os::exe_suffix))));
    set("FAKE_BROWSER_ARGS_FILE", (folder_ / "args.txt").string());
  }
  void TearDown() override {
    std::error_code ec;
    // Set only by the test that finds the cache folder; the folder is removed here, because the
    // host may have put it outside the temporary folder.
    if (!cache_folder_.empty()) fs::remove_all(cache_folder_, ec);
  }

  // Sets the variable for this test; the first change of each name remembers the value to restore.
  void set(const std::string& name, const std::string& value) { guards_.try_emplace(name, name).first->second.set(value); }

  // A switch group is added only when it is non-empty; the identifier always comes from the
  // fixture.
  std::expected<App, FrameworkError> build(std::vector<EngineSwitch> group = {}) {
    AppBuilder builder = new_app_builder();
    if (!group.empty()) add_engine_switch_group(builder, std::move(group));
    GeneratedContext context;
    context.config.identifier = identifier_;
    return build_app(std::move(builder), std::move(context));
  }

  // Reads one argument per line and stops at a line "--" or at the end of the file.
  std::vector<std::string> recorded_arguments() {
    std::ifstream in(folder_ / "args.txt");
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line) && line != "--") out.push_back(line);
    return out;
  }

  // Runs the loop and lists every event but the idle ones.
  static std::vector<std::string> run(App app) {
    // Only Ready, ExitRequested and Exit are kept, so idle and window events do not affect the
    // comparison.
    std::vector<std::string> events;
    run_app(std::move(app), [&](const AppHandle&, AppRunEvent e) {
      if (e.kind == RunEventKind::Ready) events.push_back("Ready");
      if (e.kind == RunEventKind::ExitRequested) events.push_back("ExitRequested");
      if (e.kind == RunEventKind::Exit) events.push_back("Exit");
    });
    return events;
  }

  test_support::TempFolder temp_{"webhost-fake"};
  fs::path folder_;
  fs::path cache_folder_;  // the identifier's folder that the host made, wherever the system put it
  std::string identifier_;
  // Keyed by variable name; try_emplace keeps the first guard, so a second change of the same name
  // still restores the value from before the test.
  std::map<std::string, test_support::EnvGuard> guards_;
};

TEST_F(FakeBrowser, ReadyFollowsTheFirstAnswerAndTheBrowsersEndEndsTheLoop) {
  set("FAKE_BROWSER_MODE", "answer-then-die");
  // A switch with a value becomes "name=value" ("--user-agent=UA/1"), and one without a value is
  // passed as its bare name ("--flag", "plain").
  auto app = build({{"--user-agent", "UA/1"}, {"--flag", std::nullopt}, {"plain", std::nullopt}});
  ASSERT_TRUE(app.has_value()) << describe_framework_error(app.error());
  ::testing::internal::CaptureStderr();
  const auto events = run(std::move(*app));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(events, (std::vector<std::string>{"Ready", "ExitRequested", "Exit"}));
  EXPECT_NE(err.find("the browser engine ended"), std::string::npos) << err;

  // The groups come first, in order, then the host's own switches with the cache folder.
  const auto args = recorded_arguments();
  // Needed so that the slice from the second to the fourth argument stays in range; the first
  // recorded line is not one of the switches.
  ASSERT_GE(args.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.begin() + 4),
            (std::vector<std::string>{"--user-agent=UA/1", "--flag", "plain"}));
  // The cache folder is "cef" in the identifier's folder of the local application-data folder.
  const auto cache_arg = std::find_if(args.begin(), args.end(), [](const std::string& a) { return a.starts_with("--user-data-dir="); });
  ASSERT_NE(cache_arg, args.end()) << ::testing::PrintToString(args);
  // Skips the 16 characters of "--user-data-dir=".
  const std::string cache = cache_arg->substr(16);
  const std::string tail = os::to_utf8_lossy(os::path_join(os::from_utf8(identifier_), "cef"));
  EXPECT_TRUE(cache.ends_with(tail)) << cache;
  EXPECT_TRUE(fs::is_directory(fs::u8path(cache)));
  EXPECT_NE(std::find(args.begin(), args.end(), "--log-file=" + os::to_utf8_lossy(os::path_join(os::from_utf8(cache), "cef.log"))), args.end());
  // The identifier's folder is the parent of "cef", and TearDown removes it.
  cache_folder_ = fs::u8path(cache).parent_path();
  // No remote-debugging-port switch may appear at all, while on Windows exactly one io-pipes
  // switch is required.
  EXPECT_EQ(std::count_if(args.begin(), args.end(), [](const std::string& a) { return a.starts_with("--remote-debugging-port"); }), 0);
#ifdef _WIN32
  EXPECT_EQ(std::count_if(args.begin(), args.end(), [](const std::string& a) { return a.starts_with("--remote-debugging-io-pipes="); }), 1);
#endif
}

// In "garbage" mode the run still ends normally, and stderr reports both the malformed message and
// the message cut off by the browser's end.
TEST_F(FakeBrowser, MalformedAndTruncatedMessagesAreReportedNotFatal) {
  set("FAKE_BROWSER_MODE", "garbage");
  auto app = build();
  ASSERT_TRUE(app.has_value()) << describe_framework_error(app.error());
  ::testing::internal::CaptureStderr();
  const auto events = run(std::move(*app));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(events, (std::vector<std::string>{"Ready", "ExitRequested", "Exit"}));
  EXPECT_NE(err.find("ignoring a malformed message"), std::string::npos) << err;
  EXPECT_NE(err.find("ended inside a message"), std::string::npos) << err;
}

// The browser ends before it answers, so the child exits with code 101.
TEST_F(FakeBrowser, ABrowserThatEndsBeforeAnsweringIsFatal) {
  set("FAKE_BROWSER_MODE", "die");
  EXPECT_EXIT(
      {
        auto app = build();
        if (app) run(std::move(*app));
      },
      ::testing::ExitedWithCode(101), "the browser engine ended before it was ready");
}

// The path names no file, so the build itself fails, and the error text includes the missing path.
TEST_F(FakeBrowser, AMissingBrowserIsABuildError) {
  set("ORVIK_WEBHOST_BROWSER", (folder_ / "no-such-browser").string());
  auto app = build();
  ASSERT_FALSE(app.has_value());
  const std::string text = describe_framework_error(app.error());
  EXPECT_TRUE(text.starts_with("failed to start the browser engine: ")) << text;
  EXPECT_NE(text.find("no-such-browser"), std::string::npos) << text;
}

}  // namespace
}  // namespace framewell_desktop::webhost
