// The installed shell end to end: real Chromium on a private X server, real node sidecars, the
// editor or the error page in window "main", and the sidecars ended when the window closes.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>

#include "app/setup.hpp"
#include "shell_run.hpp"
#include "webhost/engine/platform.hpp"
#include "support/http.hpp"
#include "support/posix/http_server.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Where the runs leave their pictures for a person to look at.
const std::string editor_screenshot = "/tmp/orvik-e2e-editor.png";
const std::string error_page_screenshot = "/tmp/orvik-e2e-error-page.png";

class InstalledShell : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(layout / "orvik-desktop")) << "no installed layout at " << layout;
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(display.ready()) << "Xvfb did not start";
  }
  void TearDown() override {
    shell.reset();
    test_support::kill_marked(marker);
  }

  // Starts the installed shell (or another copy of it) with the run's environment and the changes.
  void start(std::map<std::string, std::optional<std::string>> changes, fs::path program = {}) {
    if (program.empty()) program = layout / "orvik-desktop";
    std::map<std::string, std::optional<std::string>> env = {
        {"FW_E2E_MARKER", marker},
        {"DISPLAY", display.name()},
        {"FRAMEWELL_DATA_DIR", data_dir},
        {"XDG_CACHE_HOME", dir.path("cache")},
        {"XDG_DATA_HOME", dir.path("share")},
        {"CEF_REMOTE_DEBUGGING_PORT", std::to_string(debug_port)},
        {"FRAMEWELL_ATTACH_PORT", std::nullopt},
        {"FRAMEWELL_NODE", std::nullopt},
        {"FRAMEWELL_SERVER_ROOT", std::nullopt},
        {"FRAMEWELL_DIAG", std::nullopt},
        {"FRAMEWELL_DIAG_MP4", std::nullopt},
    };
    for (auto& [k, v] : changes) env[k] = v;
    started_at = std::chrono::steady_clock::now();
    shell.emplace(std::vector<std::string>{program.string()}, test_support::environment_with(env), dir.path("shell.out"),
                  dir.path("shell.err"), dir.path());
    ASSERT_TRUE(shell->started());
  }

  std::vector<test_support::ProcessInfo> shell_children() {
    std::vector<test_support::ProcessInfo> out;
    for (auto& p : test_support::processes_marked(marker))
      if (p.parent == shell->pid()) out.push_back(p);
    return out;
  }

  std::vector<test_support::ProcessInfo> sidecars() {
    std::vector<test_support::ProcessInfo> out;
    for (auto& p : shell_children())
      if (!p.argv.empty() && p.argv[0].ends_with("framewell-node")) out.push_back(p);
    return out;
  }

  // Closes window "main" as a user would, with the keyboard, and waits for the shell to end. The
  // display is the test's own, so its one visible named window is the shell's.
  std::optional<int> close_window_and_wait() {
    const auto windows = display.windows_named(".");
    if (windows.empty()) return std::nullopt;
    const auto env = test_support::environment_with({{"DISPLAY", display.name()}});
    test_support::Child focus({"/usr/bin/xdotool", "windowfocus", "--sync", windows.front()}, env, "/dev/null", "/dev/null");
    focus.wait_for_exit(10s);
    test_support::Child key({"/usr/bin/xdotool", "key", "--clearmodifiers", "ctrl+w"}, env, "/dev/null", "/dev/null");
    key.wait_for_exit(10s);
    return shell->wait_for_exit(20s);
  }

  std::vector<test_support::ProcessInfo> browsers() {
    std::vector<test_support::ProcessInfo> out;
    for (const auto& p : shell_children())
      if (!p.argv.empty() && p.argv[0].ends_with("chromium")) out.push_back(p);
    return out;
  }

  // What runs once the editor's page is listed: both sidecars and the browser. A failure to get
  // there is recorded in the test.
  struct Running {
    std::vector<test_support::ProcessInfo> sidecars, browser;
  };
  Running wait_for_editor() {
    static const std::regex editor(R"(http://127\.0\.0\.1:(\d+)/)");
    const bool listed = test_support::wait_for_page(
                            debug_port, [](const test_support::PageTarget& p) { return std::regex_match(p.url, editor); },
                            60s)
                            .has_value();
    EXPECT_TRUE(listed) << "no editor page; shell stderr:\n" << stderr_text();
    if (!listed) return {};
    Running running{sidecars(), browsers()};
    EXPECT_EQ(running.sidecars.size(), 2u);
    EXPECT_FALSE(running.browser.empty()) << "no browser among the shell's children";
    return running;
  }

  // Once the shell has ended: none of what ran is left. The browser is asked to close and is
  // waited for; its own helpers go with it a moment later.
  static void expect_ended(const Running& running) {
    for (const auto& p : running.sidecars) EXPECT_FALSE(alive(p.pid)) << "sidecar " << p.argv.back() << " still runs";
    for (const auto& p : running.browser) EXPECT_FALSE(alive(p.pid)) << "the browser still runs";
  }

  static bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

  // The window's WM_CLASS as xprop prints it.
  std::string window_class(const std::string& window) {
    test_support::Child xprop({"/usr/bin/xprop", "-id", window, "WM_CLASS"}, test_support::environment_with({{"DISPLAY", display.name()}}),
                        dir.path("xprop.out"), "/dev/null");
    xprop.wait_for_exit(10s);
    return test_support::read_text(dir.path("xprop.out"));
  }

  std::string stderr_text() { return test_support::read_text(dir.path("shell.err")); }

  // The page's title replaces its address in the listing once the document is parsed; a moment
  // more lets the fonts arrive before a picture is taken.
  bool wait_until_painted(const std::string& url) {
    const bool parsed = test_support::wait_for_page(
                            debug_port,
                            [&](const test_support::PageTarget& p) { return p.url == url && p.title == "Orvik Video Editor"; },
                            20s)
                            .has_value();
    std::this_thread::sleep_for(1500ms);
    return parsed;
  }

  test_support::TempFolder dir{"e2e"};
  std::string marker = "fw-e2e-" + fs::path(dir.path()).filename().string();
  fs::path layout = test_support::installed_layout();
  std::string data_dir = dir.path("data");
  test_support::PrivateDisplay display{marker, dir};
  std::uint16_t debug_port = test_support::free_port();
  std::optional<test_support::Child> shell;
  std::chrono::steady_clock::time_point started_at;
};

TEST_F(InstalledShell, ShowsTheEditorAndEndsBothSidecarsWhenTheWindowCloses) {
  start({});
  static const std::regex editor(R"(http://127\.0\.0\.1:(\d+)/)");
  const auto page = test_support::wait_for_page(
      debug_port, [](const test_support::PageTarget& p) { return std::regex_match(p.url, editor); }, 60s);
  ASSERT_TRUE(page) << "no editor page; shell stderr:\n" << stderr_text();
  const std::string port = std::regex_replace(page->url, editor, "$1");
  EXPECT_TRUE(test_support::http_get(static_cast<std::uint16_t>(std::stoi(port)), "/api/health"));

  EXPECT_TRUE(fs::exists(fs::path(data_dir) / "logs" / "server.log"));
  EXPECT_TRUE(fs::exists(fs::path(data_dir) / "logs" / "mcp.log"));
  const auto running = sidecars();
  ASSERT_EQ(running.size(), 2u);
  std::vector<std::string> scripts;
  for (const auto& p : running) scripts.push_back(p.argv.back());
  std::sort(scripts.begin(), scripts.end());
  EXPECT_EQ(scripts, (std::vector<std::string>{"scripts/mcp-server.ts", "server.ts"}));
  EXPECT_EQ(stderr_text().find("[framewell-desktop]"), std::string::npos);
  // The browser names the window after the page on each navigation, and the host puts the
  // product title back a moment later.
  std::vector<std::string> titled;
  for (const auto until = std::chrono::steady_clock::now() + 10s;
       titled.empty() && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(100ms))
    titled = display.windows_named("^Orvik Video Editor 0\\.1\\.1$");
  ASSERT_FALSE(titled.empty()) << "no window with the product title";
  // Taskbars group and name the window by its class: the application's, not the browser's.
  EXPECT_EQ(window_class(titled.front()), "WM_CLASS(STRING) = \"com.orvik.framewell\", \"Orvik Video Editor\"\n");

  EXPECT_TRUE(wait_until_painted(page->url));
  EXPECT_TRUE(display.screenshot(editor_screenshot));

  EXPECT_EQ(close_window_and_wait(), 0);
  for (const auto& p : running) EXPECT_FALSE(alive(p.pid)) << "sidecar " << p.argv.back() << " still runs";
}

TEST_F(InstalledShell, StartFailureShowsTheErrorPageAndWritesTheLine) {
  // A copy of the shell without a server folder beside it, and a runtime that exits at once.
  const fs::path bare = dir.path("bare");
  fs::create_directories(bare);
  fs::copy_file(layout / "orvik-desktop", bare / "orvik-desktop");
  fs::create_symlink(fs::read_symlink(layout / "framewell-node"), bare / "framewell-node");
  const std::string quitter = dir.path("quitter.sh");
  std::ofstream(quitter) << "#!/bin/sh\nexit 7\n";
  fs::permissions(quitter, fs::perms::owner_all);

  const struct {
    const char* name;
    fs::path program;
    std::map<std::string, std::optional<std::string>> env;
    std::string failure;
    std::string screenshot;
  } cases[] = {
      {"no server root", bare / "orvik-desktop", {}, "server resources not found at " + (bare / "server").string(),
       error_page_screenshot},
      {"runtime exits at once", layout / "orvik-desktop", {{"FRAMEWELL_NODE", quitter}},
       "sidecar exited early with exit code: 7", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.env, c.program);
    const std::string expected = framewell_desktop::app::to_data_url(
        framewell_desktop::app::startup_error_page(c.failure, data_dir + "/logs"));
    // The host's own placeholder page is a data URL too; the error page declares its charset.
    const auto page = test_support::wait_for_page(
        debug_port, [](const test_support::PageTarget& p) { return p.url.starts_with("data:text/html;charset=utf-8,"); }, 60s);
    ASSERT_TRUE(page) << "no error page; shell stderr:\n" << stderr_text();
    EXPECT_EQ(page->url, expected);
    EXPECT_NE(stderr_text().find("[framewell-desktop] " + c.failure + "\n"), std::string::npos) << stderr_text();
    if (!c.screenshot.empty()) {
      EXPECT_TRUE(wait_until_painted(page->url));
      EXPECT_TRUE(display.screenshot(c.screenshot));
    }
    EXPECT_EQ(close_window_and_wait(), 0);
    shell.reset();
  }
}

TEST_F(InstalledShell, AttachModeLoadsTheGivenPortAndStartsNothing) {
  test_support::LoopbackHttp server;
  ASSERT_TRUE(server.listening());
  server.route("/", {"text/html; charset=utf-8", "<!doctype html><title>attached</title><p>already running</p>", {}});
  start({{"FRAMEWELL_ATTACH_PORT", std::to_string(server.port())}});
  const std::string expected = server.origin() + "/";
  const auto page = test_support::wait_for_page(debug_port, [&](const test_support::PageTarget& p) { return p.url == expected; }, 60s);
  ASSERT_TRUE(page) << "the attached server's page was not loaded; shell stderr:\n" << stderr_text();
  EXPECT_TRUE(sidecars().empty());
  EXPECT_FALSE(fs::exists(fs::path(data_dir) / "logs"));
  EXPECT_EQ(close_window_and_wait(), 0);
}

TEST_F(InstalledShell, AttachValueThatIsNoPortOn127001EndsTheShellWithItsReason) {
  // A server on this machine that the refused addresses name as a host after a user name.
  test_support::LoopbackHttp server;
  ASSERT_TRUE(server.listening());
  server.route("/", {"text/html; charset=utf-8", "<!doctype html><title>reached</title>", {}});
  const std::string port = std::to_string(server.port());
  const struct {
    std::string value, reason;
  } cases[] = {
      {"70000", "port number out of range"},
      {"80@example.com", "the address must name a port on 127.0.0.1"},
      {port + "@127.0.0.1:" + port, "the address must name a port on 127.0.0.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    start({{"FRAMEWELL_ATTACH_PORT", c.value}});
    const auto code = shell->wait_for_exit(60s);
    ASSERT_TRUE(code) << "the shell kept running";
    EXPECT_EQ(*code, 101);
    EXPECT_NE(stderr_text().find("invalid editor address http://127.0.0.1:" + c.value + ": " + c.reason + "\n"),
              std::string::npos)
        << stderr_text();
    EXPECT_TRUE(sidecars().empty());
    shell.reset();
  }
  EXPECT_TRUE(server.received().empty()) << "a window loaded " << server.received().front().path;
}

TEST_F(InstalledShell, FatalEndAfterTheStartEndsBothSidecars) {
  // A browser that answers the window host but never opens a window: window "main" cannot be
  // opened once the sidecars run, and that failure ends the shell.
  const std::string fake_browser = (fs::read_symlink("/proc/self/exe").parent_path() / "fake_browser").string();
  ASSERT_TRUE(fs::exists(fake_browser));
  start({{"ORVIK_WEBHOST_BROWSER", fake_browser}});
  std::vector<test_support::ProcessInfo> running;
  std::optional<int> code;
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  while (!code && std::chrono::steady_clock::now() < deadline) {
    if (const auto now = sidecars(); now.size() == 2) running = now;
    code = shell->wait_for_exit(100ms);
  }
  ASSERT_TRUE(code) << "the shell kept running";
  EXPECT_EQ(*code, 101);
  EXPECT_NE(stderr_text().find("the browser did not open the window in time\n"), std::string::npos) << stderr_text();
  ASSERT_EQ(running.size(), 2u) << "the sidecars were never seen running";
  for (const auto& p : running) EXPECT_FALSE(alive(p.pid)) << "sidecar " << p.argv.back() << " still runs";
}

TEST_F(InstalledShell, ABrowserThatNeverAnswersEndsTheShellAtTheLimitWithNothingLeftRunning) {
  const std::string fake_browser = (fs::read_symlink("/proc/self/exe").parent_path() / "fake_browser").string();
  ASSERT_TRUE(fs::exists(fake_browser));
  start({{"ORVIK_WEBHOST_BROWSER", fake_browser}, {"FAKE_BROWSER_MODE", "mute"}});
  std::vector<test_support::ProcessInfo> browser;
  for (const auto until = std::chrono::steady_clock::now() + 20s; browser.empty() && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(20ms))
    for (const auto& p : shell_children())
      if (!p.argv.empty() && p.argv[0] == fake_browser) browser.push_back(p);
  ASSERT_EQ(browser.size(), 1u) << "the stand-in browser was not seen running";

  const auto limit = std::chrono::milliseconds(framewell_desktop::webhost::engine::browser_first_answer_limit_ms);
  const auto code = shell->wait_for_exit(limit + 60s);
  const auto took = std::chrono::steady_clock::now() - started_at;
  ASSERT_TRUE(code) << "the shell kept running";
  EXPECT_EQ(*code, 101);
  EXPECT_GE(took, limit);
  EXPECT_EQ(stderr_text(), "the browser engine ended before it was ready: the browser " + fake_browser +
                               " did not answer within " + std::to_string(limit.count() / 1000) + " s of its start\n");
  EXPECT_FALSE(alive(browser.front().pid)) << "the browser still runs";
  // Nothing of the run is left but the test's own X server; no sidecar was started.
  for (const auto& p : test_support::processes_marked(marker))
    EXPECT_TRUE(!p.argv.empty() && p.argv[0].ends_with("Xvfb")) << "left running: " << (p.argv.empty() ? "?" : p.argv[0]);
  EXPECT_FALSE(fs::exists(fs::path(data_dir) / "logs"));
}

TEST_F(InstalledShell, ALostDisplayEndsTheBrowserAndBothSidecarsWithAFailure) {
  start({});
  const Running running = wait_for_editor();
  ASSERT_FALSE(HasFailure());
  const std::string name = display.name();

  display.end();
  const auto code = shell->wait_for_exit(30s);
  ASSERT_TRUE(code) << "the shell kept running; its stderr:\n" << stderr_text();
  EXPECT_EQ(*code, 101) << stderr_text();
  // The browser writes its own complaints to the same stream; the shell's is one line.
  const std::string line = "lost the connection to the X display \"" + name + "\"\n";
  const std::string err = stderr_text();
  EXPECT_TRUE(err.starts_with(line) || err.find("\n" + line) != std::string::npos) << err;
  EXPECT_EQ(err.find("XIO"), std::string::npos) << err;
  expect_ended(running);
}

TEST_F(InstalledShell, RequestToQuitClosesTheBrowserAndEndsBothSidecars) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    start({});
    const Running running = wait_for_editor();
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(::kill(shell->pid(), signal), 0);
    EXPECT_EQ(shell->wait_for_exit(20s), 0) << stderr_text();
    expect_ended(running);
    shell.reset();
  }
}

TEST_F(InstalledShell, CodecProbeReportsToTheCollectorOnPort3999) {
  test_support::LoopbackHttp collector(3999);
  ASSERT_TRUE(collector.listening()) << "port 3999 is taken";
  collector.route("/tiny.webm", {"video/webm", test_support::read_text(FW_SOURCE_DIR "/tests/e2e/media/tiny.webm"), {}});
  start({{"FRAMEWELL_DIAG", "1"}, {"FRAMEWELL_DIAG_MP4", collector.origin() + "/tiny.webm"}});
  static const std::regex editor(R"(http://127\.0\.0\.1:(\d+)/)");
  ASSERT_TRUE(test_support::wait_for_page(
      debug_port, [](const test_support::PageTarget& p) { return std::regex_match(p.url, editor); }, 60s))
      << stderr_text();
  const auto listed = std::chrono::steady_clock::now();

  const auto reports = [](const std::vector<test_support::Received>& rs) {
    std::vector<test_support::Received> out;
    for (const auto& r : rs)
      if (r.method == "POST" && r.path == "/") out.push_back(r);
    return out;
  };
  ASSERT_TRUE(collector.wait_until([&](const auto& rs) { return reports(rs).size() >= 2; }, 40s))
      << "reports so far: " << reports(collector.received()).size();
  const auto lines = reports(collector.received());
  // The page is listed before its load ends, and the probe waits six seconds after the load.
  EXPECT_GE(lines[0].at - listed, 5900ms);
  EXPECT_LE(lines[0].at - listed, 20s);
  EXPECT_TRUE(std::regex_match(lines[0].body, std::regex("FWDIAG sab=\\w+ iso=\\w+ h264=\\w+ aac=\\w+ vp9=\\w+ av1=\\w+ webgl2=\\w+")))
      << lines[0].body;
  ASSERT_TRUE(lines[1].body.starts_with(lines[0].body + " play=")) << lines[1].body;
  EXPECT_TRUE(std::regex_search(lines[1].body, std::regex(" play=played rs=\\d w=64 err=none$"))) << lines[1].body;
  EXPECT_EQ(close_window_and_wait(), 0);
}

}  // namespace
