// The Win32 hold on a real top-level window of another process, on the test run's display: the
// stand-in browser's window, found by its token title, its title and minimum size held while the
// page and the user change them, and forgotten once it is closed.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "app/generated_context.hpp"
#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/path.hpp"
#include "support/display.hpp"
#include "support/env_guard.hpp"
#include "support/temp_folder.hpp"
#include "webhost/engine/platform.hpp"
#include "webhost/json.hpp"

namespace framewell_desktop::webhost::engine {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Generous: Wine on a busy machine may take seconds to start a program or to answer.
constexpr auto deadline = 20s;

// Polls until done() holds or the deadline passes; step() runs before every look.
bool poll_until(const std::function<bool()>& done, const std::function<void()>& step = [] {}) {
  const auto until = Clock::now() + deadline;
  while (true) {
    step();
    if (done()) return true;
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(10ms);
  }
}

// The stand-in browser in its windowed mode, driven over its protocol pipe as the host drives a browser.
class StandInBrowser {
 public:
  explicit StandInBrowser(std::unique_ptr<BrowserProcess> process) : process_(std::move(process)) {}
  ~StandInBrowser() {
    if (!process_->wait_exit(0)) process_->kill();
    process_->wait_exit(10000);
  }

  BrowserProcess& process() { return *process_; }

  // Sends a command and waits for its answer; the answer's result, or why there is none.
  std::expected<json::Value, std::string> call(const std::string& method, json::Object params,
                                               const std::string& session = {}) {
    const std::int64_t id = next_id_++;
    json::Object message{{"id", id}, {"method", method}, {"params", json::Value(std::move(params))}};
    if (!session.empty()) message.emplace_back("sessionId", session);
    std::string bytes = json::serialize(json::Value(std::move(message)));
    bytes.push_back('\0');
    if (auto sent = process_->send(bytes); !sent) return std::unexpected(sent.error());
    auto answer = next([&](const json::Value& m) { return m.integer_at("id") == id; });
    if (!answer) return std::unexpected(method + ": " + answer.error());
    if (const json::Value* error = answer->find("error")) return std::unexpected(method + ": " + json::serialize(*error));
    const json::Value* result = answer->find("result");
    return result != nullptr ? *result : json::Value(json::Object{});
  }

  // The first message, kept or arriving, that the predicate accepts; the others stay kept.
  std::expected<json::Value, std::string> next(const std::function<bool(const json::Value&)>& wanted) {
    const auto until = Clock::now() + deadline;
    while (true) {
      for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (!wanted(*it)) continue;
        json::Value found = std::move(*it);
        kept_.erase(it);
        return found;
      }
      if (Clock::now() >= until) return std::unexpected(std::string("nothing came in time"));
      if (process_->receive(inbuf_, 50) == BrowserProcess::Read::Closed)
        return std::unexpected(std::string("the browser closed its pipe"));
      std::size_t end;
      while ((end = inbuf_.find('\0')) != std::string::npos) {
        auto parsed = json::parse(std::string_view(inbuf_).substr(0, end));
        inbuf_.erase(0, end + 1);
        if (!parsed) return std::unexpected("a malformed message: " + parsed.error());
        kept_.push_back(std::move(*parsed));
      }
    }
  }

 private:
  std::unique_ptr<BrowserProcess> process_;
  std::string inbuf_;
  std::deque<json::Value> kept_;
  std::int64_t next_id_ = 1;
};

// The visible top-level window of the process, once it has one.
HWND window_of(std::int64_t pid) {
  struct Search {
    DWORD pid;
    HWND found = nullptr;
  } search{static_cast<DWORD>(pid)};
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if (owner != s->pid || !IsWindowVisible(hwnd)) return TRUE;
        s->found = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring title_of(HWND hwnd) {
  wchar_t text[512];
  const int length = GetWindowTextW(hwnd, text, static_cast<int>(std::size(text)));
  return std::wstring(text, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// The outer size in the screen's own pixels, as the hold measures it.
std::pair<int, int> outer_size_of(HWND hwnd) {
  const DPI_AWARENESS_CONTEXT old = SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  RECT r{};
  GetWindowRect(hwnd, &r);
  if (old != nullptr) SetThreadDpiAwarenessContext(old);
  return {static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top)};
}

void resize(HWND hwnd, int width, int height) {
  const DPI_AWARENESS_CONTEXT old = SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  SetWindowPos(hwnd, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (old != nullptr) SetThreadDpiAwarenessContext(old);
}

class Win32WindowHoldOnARealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_support::ensure_test_display())
        << "no display: Wine draws windows only when DISPLAY was set as its wineserver and first program started";
    ASSERT_FALSE(profile_.path().empty());
    auto exe = os::current_exe_path();
    ASSERT_TRUE(exe.has_value()) << exe.error();
    program_ = os::path_join(*os::path_parent(*exe), "fake_browser.exe");
    ASSERT_TRUE(os::path_exists(program_));
  }

  // Starts the stand-in with one app window on the address.
  std::unique_ptr<StandInBrowser> start(const std::string& address) {
    auto launched = launch_browser(
        program_, {"--user-data-dir=" + os::to_utf8_lossy(profile_.path()), "--no-sandbox", "--test-type", "--app=" + address},
        true);
    EXPECT_TRUE(launched.has_value()) << launched.error();
    if (!launched) return nullptr;
    return std::make_unique<StandInBrowser>(std::move(*launched));
  }

  test_support::TempFolder profile_{"hold-profile"};
  test_support::EnvGuard mode_{"FAKE_BROWSER_MODE", "browser"};
  test_support::EnvGuard log_{"FAKE_BROWSER_LOG", std::nullopt};
  os::Path program_;
};

TEST_F(Win32WindowHoldOnARealWindow, FindsItByTokenHoldsTitleAndMinimumSizeAndForgetsItOnceClosed) {
  const std::string token = "orvikwindow1x" + std::to_string(GetCurrentProcessId());
  const std::wstring held_title = L"Orvik Video Editor 0.1.1";
  auto browser = start("data:text/html,<title>" + token + "</title>");
  ASSERT_NE(browser, nullptr);
  HWND hwnd = nullptr;
  ASSERT_TRUE(poll_until([&] { return (hwnd = window_of(browser->process().pid())) != nullptr; }))
      << "the stand-in browser opened no window";
  ASSERT_EQ(title_of(hwnd), os::from_utf8(token));

  auto system = open_window_system();
  ASSERT_TRUE(system.has_value()) << system.error();
  WindowDecorator& hold = **system;
  // The shell's own icon goes with it: sending it to a window of another process must not stall
  // or break the hold, even where the system does not pass the icon on.
  const auto pixels = app::window_icon_pixels();
  Decoration decoration;
  decoration.title = "Orvik Video Editor 0.1.1";
  decoration.icon_rgba.assign(pixels.begin(), pixels.end());
  decoration.icon_width = 32;
  decoration.icon_height = 32;
  hold.track("main", token, decoration);
  const auto pump = [&] { hold.pump(); };
  ASSERT_TRUE(poll_until([&] { return hold.found("main"); }, pump)) << "the hold did not find the window";
  EXPECT_TRUE(poll_until([&] { return title_of(hwnd) == held_title; }, pump));
  EXPECT_EQ(hold.window_size("main"), outer_size_of(hwnd));

  // The page changes the title, as every navigation does; the hold puts its own back.
  auto created = browser->call("Target.setDiscoverTargets", {{"discover", true}});
  ASSERT_TRUE(created.has_value()) << created.error();
  auto target = browser->next([](const json::Value& m) { return m.string_at("method") == "Target.targetCreated"; });
  ASSERT_TRUE(target.has_value()) << target.error();
  const auto target_id = target->find("params")->find("targetInfo")->string_at("targetId");
  ASSERT_TRUE(target_id.has_value());
  auto attached = browser->call("Target.attachToTarget", {{"targetId", *target_id}, {"flatten", true}});
  ASSERT_TRUE(attached.has_value()) << attached.error();
  const std::string session = attached->string_at("sessionId").value_or("");
  auto navigated = browser->call("Page.navigate", {{"url", "data:text/html,<title>Changed by the page</title>"}}, session);
  ASSERT_TRUE(navigated.has_value()) << navigated.error();
  ASSERT_EQ(title_of(hwnd), L"Changed by the page") << "the page did not change the title, so nothing is tested";
  EXPECT_TRUE(poll_until([&] { return title_of(hwnd) == held_title; }, pump)) << os::to_utf8_lossy(title_of(hwnd));

  // A minimum set once the window is found holds at once, and again after the user shrinks it.
  const std::pair<int, int> minimum{640, 480};
  resize(hwnd, 900, 700);
  ASSERT_EQ(outer_size_of(hwnd), (std::pair{900, 700}));
  hold.set_min_size("main", minimum);
  EXPECT_EQ(outer_size_of(hwnd), (std::pair{900, 700})) << "a large enough window must keep its size";
  resize(hwnd, 300, 200);
  ASSERT_EQ(outer_size_of(hwnd), (std::pair{300, 200})) << "the window could not be shrunk, so nothing is tested";
  EXPECT_TRUE(poll_until([&] { return outer_size_of(hwnd) == minimum; }, pump))
      << outer_size_of(hwnd).first << "x" << outer_size_of(hwnd).second;
  // One side too small: only that side grows.
  resize(hwnd, 1000, 300);
  EXPECT_TRUE(poll_until([&] { return outer_size_of(hwnd) == std::pair{1000, 480}; }, pump))
      << outer_size_of(hwnd).first << "x" << outer_size_of(hwnd).second;
  EXPECT_EQ(hold.window_size("main"), (std::pair{1000, 480}));

  // The user closes the window: the hold forgets it, and the browser ends with its last window.
  PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(poll_until([&] { return !hold.found("main"); }, pump)) << "the closed window is still held";
  EXPECT_FALSE(hold.window_size("main").has_value());
  hold.set_min_size("main", {800, 600});
  hold.pump();
  EXPECT_TRUE(browser->process().wait_exit(20000)) << "the stand-in browser did not end with its window";
}

}  // namespace
}  // namespace framewell_desktop::webhost::engine
