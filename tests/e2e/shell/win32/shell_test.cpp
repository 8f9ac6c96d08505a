// The installed Windows shell end to end on the test run's display: dist/windows with its
// framewell-node.exe sidecars, the stand-in browser opening real windows, the editor or the error
// page in window "main", and what ends the shell. No Windows Chromium can run here, so the
// stand-in is the engine; everything around it is the product.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/setup.hpp"
#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/path.hpp"
#include "support/child.hpp"
#include "support/env_guard.hpp"
#include "support/temp_folder.hpp"
#include "webhost/engine/platform.hpp"
#include "webhost/engine_env.hpp"

namespace {

namespace os = framewell_desktop::os;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::wstring product_title = L"Orvik Video Editor 0.1.1";

// Polls until done() holds or the timeout passes.
bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto until = Clock::now() + timeout;
  while (true) {
    if (done()) return true;
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(20ms);
  }
}

struct ProcessEntry {
  DWORD pid;
  DWORD parent;
  std::wstring exe;
};

std::vector<ProcessEntry> all_processes() {
  std::vector<ProcessEntry> out;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return out;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    out.push_back({entry.th32ProcessID, entry.th32ParentProcessID, entry.szExeFile});
  CloseHandle(snapshot);
  return out;
}

bool same_name(const std::wstring& exe, const wchar_t* name) { return lstrcmpiW(exe.c_str(), name) == 0; }

// The process's children that run the named program.
std::vector<DWORD> children_named(DWORD parent, const wchar_t* name) {
  std::vector<DWORD> out;
  for (const auto& p : all_processes())
    if (p.parent == parent && same_name(p.exe, name)) out.push_back(p.pid);
  return out;
}

struct Window {
  HWND hwnd = nullptr;
  DWORD pid = 0;
};

// The visible top-level window of one of the processes whose title is the text.
std::optional<Window> window_titled(const std::vector<DWORD>& owners, const std::wstring& title) {
  struct Search {
    const std::vector<DWORD>* owners;
    const std::wstring* title;
    std::optional<Window> found;
  } search{&owners, &title, std::nullopt};
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (!IsWindowVisible(hwnd) || std::find(s->owners->begin(), s->owners->end(), pid) == s->owners->end())
          return TRUE;
        wchar_t text[512];
        const int n = GetWindowTextW(hwnd, text, static_cast<int>(std::size(text)));
        if (std::wstring(text, n > 0 ? static_cast<std::size_t>(n) : 0) != *s->title) return TRUE;
        s->found = Window{hwnd, pid};
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Sizes in the screen's own pixels, as the shell and the browser measure them.
class PhysicalPixels {
 public:
  PhysicalPixels() : old_(SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {}
  ~PhysicalPixels() {
    if (old_ != nullptr) SetThreadDpiAwarenessContext(old_);
  }

 private:
  DPI_AWARENESS_CONTEXT old_;
};

std::pair<int, int> client_size(HWND hwnd) {
  PhysicalPixels physical;
  RECT r{};
  GetClientRect(hwnd, &r);
  return {static_cast<int>(r.right), static_cast<int>(r.bottom)};
}

// Logical units of the shell's window request in the window's pixels.
std::pair<int, int> scaled(HWND hwnd, int width, int height) {
  const int dpi = static_cast<int>(GetDpiForWindow(hwnd));
  return {MulDiv(width, dpi, 96), MulDiv(height, dpi, 96)};
}

// The text holds the line whole; a Windows C runtime writes its line ends as CR LF.
bool has_line(const std::string& text, const std::string& line) {
  return text.find(line + "\n") != std::string::npos || text.find(line + "\r\n") != std::string::npos;
}

std::string printed(std::pair<int, int> size) { return std::to_string(size.first) + "x" + std::to_string(size.second); }

// A process handle that can be waited on, opened while the process runs, so that a later wait
// cannot meet another process that reuses the id.
class Waitable {
 public:
  explicit Waitable(DWORD pid) : handle_(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {}
  ~Waitable() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  Waitable(Waitable&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;
  bool opened() const { return handle_ != nullptr; }
  bool ended_within(std::chrono::milliseconds timeout) const {
    return handle_ != nullptr && WaitForSingleObject(handle_, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
  }

 private:
  HANDLE handle_;
};

// One line the stand-in browser wrote: its event and fields.
std::vector<std::vector<std::string>> log_lines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> fields;
    std::size_t at = start;
    while (true) {
      const std::size_t tab = text.find('\t', at);
      if (tab == std::string::npos || tab > end) {
        fields.push_back(text.substr(at, end - at));
        break;
      }
      fields.push_back(text.substr(at, tab - at));
      at = tab + 1;
    }
    lines.push_back(std::move(fields));
    start = end + 1;
  }
  return lines;
}

class InstalledShellOnWine : public ::testing::Test {
 protected:
  void SetUp() override {
    HWND probe = CreateWindowExW(0, L"STATIC", L"display probe", WS_OVERLAPPED, 0, 0, 16, 16, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(probe, nullptr)
        << "no display: Wine draws windows only when DISPLAY was set as its wineserver and first program started";
    DestroyWindow(probe);
    // The editor's window and its frame must fit on the screen, or the system keeps it smaller.
    ASSERT_GE(GetSystemMetrics(SM_CXSCREEN), 1500) << "the wineserver was started without the display's size";
    ASSERT_GE(GetSystemMetrics(SM_CYSCREEN), 1000) << "the wineserver was started without the display's size";

    ASSERT_FALSE(dir_.path().empty());
    auto exe = os::current_exe_path();
    ASSERT_TRUE(exe.has_value()) << exe.error();
    const os::Path bin = *os::path_parent(*exe);
    layout_ = os::path_join(*os::path_parent(bin), "dist\\windows");
    for (const char* installed : {"orvik-desktop.exe", "framewell-node.exe", "server\\server.ts"})
      ASSERT_TRUE(os::path_exists(os::path_join(layout_, installed)))
          << installed << " missing from the installed layout " << os::to_utf8_lossy(layout_);
    const os::Path browser = os::path_join(bin, "fake_browser.exe");
    ASSERT_TRUE(os::path_exists(browser));

    browser_ = os::to_utf8_lossy(browser);
    set("ORVIK_WEBHOST_BROWSER", browser_);
    set("FAKE_BROWSER_MODE", "browser");
    set("FAKE_BROWSER_LOG", os::to_utf8_lossy(dir_.path("browser.log")));
    data_dir_ = os::to_utf8_lossy(dir_.path("data"));
    set("FRAMEWELL_DATA_DIR", data_dir_);
    set("LOCALAPPDATA", os::to_utf8_lossy(dir_.folder("local")));
    for (const std::string_view name :
         {std::string_view("FRAMEWELL_ATTACH_PORT"), std::string_view("FRAMEWELL_NODE"),
          std::string_view("FRAMEWELL_SERVER_ROOT"), std::string_view("FRAMEWELL_DIAG"),
          std::string_view("FRAMEWELL_DIAG_MP4"), std::string_view("FAKE_BROWSER_ARGS_FILE"),
          framewell_desktop::webhost::remote_debugging_port_variable})
      guards_.try_emplace(std::string(name), std::string(name), std::nullopt);
  }

  void TearDown() override {
    // Whatever a failed test leaves running ends here: the shell, and the sidecars and browsers
    // it started (by name too, as the shell's id may be another process's by now).
    if (shell_) {
      shell_->kill();
      std::vector<DWORD> left;
      for (const auto& p : all_processes())
        if (p.parent == shell_pid_ && (same_name(p.exe, L"framewell-node.exe") || same_name(p.exe, L"fake_browser.exe")))
          left.push_back(p.pid);
      for (const DWORD pid : left) {
        if (HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
          TerminateProcess(h, 1);
          WaitForSingleObject(h, 10000);
          CloseHandle(h);
        }
      }
      shell_.reset();
    }
  }

  void set(const std::string& name, const std::string& value) { guards_.try_emplace(name, name, value.c_str()); }

  // Starts the program with this process's environment and its standard error in a file.
  void start(const os::Path& program) {
    started_at_ = Clock::now();
    shell_.emplace(program, std::vector<os::NativeString>{}, dir_.path(), std::nullopt, L"NUL", dir_.path("shell.err"));
    if (!shell_->started()) {
      const std::string why = shell_->start_error();
      shell_.reset();
      FAIL() << "cannot start " << os::to_utf8_lossy(program) << ": " << why;
    }
    shell_pid_ = shell_->pid();
  }

  // The shell's exit code once it has ended within the timeout.
  std::optional<DWORD> exit_code_within(std::chrono::milliseconds timeout) {
    const auto code = shell_->wait_for_exit(timeout);
    if (!code) return std::nullopt;
    return static_cast<DWORD>(*code);
  }

  // Window "main" once it carries the product title: the browser that the shell started shows it.
  std::optional<Window> wait_for_main_window() {
    std::optional<Window> found;
    poll_until([&] { return (found = window_titled(children_named(shell_pid_, L"fake_browser.exe"), product_title)).has_value(); },
               90s);
    return found;
  }

  // The browser's loads of window "main": address, status and the page's own title.
  std::vector<std::vector<std::string>> navigations() {
    std::vector<std::vector<std::string>> out;
    for (auto& line : log_lines(read(dir_.path("browser.log"))))
      if (line.size() == 4 && line[0] == "navigate") out.push_back(std::move(line));
    return out;
  }

  std::string stderr_text() { return read(dir_.path("shell.err")); }

  static std::string read(const os::Path& path) {
    auto bytes = os::read_file(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  }

  test_support::TempFolder dir_{"win-shell"};
  os::Path layout_;
  std::string browser_;
  std::string data_dir_;
  std::map<std::string, test_support::EnvGuard> guards_;
  std::optional<test_support::Child> shell_;
  DWORD shell_pid_ = 0;
  Clock::time_point started_at_;
};

TEST_F(InstalledShellOnWine, ShowsTheEditorTitledAndSizedHoldsItsMinimumAndEndsBothSidecarsOnClose) {
  start(os::path_join(layout_, "orvik-desktop.exe"));
  const auto window = wait_for_main_window();
  ASSERT_TRUE(window) << "no window titled with the product; shell stderr:\n" << stderr_text();
  const auto titled_after = Clock::now() - started_at_;

  // The browser loaded the editor from the web server, whose page names itself; the shell put
  // the product title back over the page's.
  ASSERT_TRUE(poll_until([&] { return !navigations().empty(); }, 10s));
  const auto loads = navigations();
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_TRUE(std::regex_match(loads[0][1], std::regex(R"(http://127\.0\.0\.1:\d+/)"))) << loads[0][1];
  EXPECT_EQ(loads[0][2], "200");
  EXPECT_EQ(loads[0][3], "Orvik Video Editor");
  EXPECT_TRUE(poll_until([&] { return window_titled({window->pid}, product_title).has_value(); }, 10s));
  EXPECT_EQ(client_size(window->hwnd), scaled(window->hwnd, 1440, 900));
  EXPECT_EQ(stderr_text().find("[framewell-desktop]"), std::string::npos) << stderr_text();

  const auto sidecars = children_named(shell_pid_, L"framewell-node.exe");
  ASSERT_EQ(sidecars.size(), 2u);
  std::vector<Waitable> running;
  for (const DWORD pid : sidecars) running.emplace_back(pid);
  for (const auto& r : running) ASSERT_TRUE(r.opened());
  for (const char* log : {"server.log", "mcp.log"})
    EXPECT_TRUE(os::path_exists(os::path_join(os::from_utf8(data_dir_), std::string("logs\\") + log))) << log;

  // Dragged below its minimum, the window grows back to it.
  {
    PhysicalPixels physical;
    SetWindowPos(window->hwnd, nullptr, 0, 0, 500, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  const auto minimum = scaled(window->hwnd, 960, 600);
  EXPECT_TRUE(poll_until([&] { return client_size(window->hwnd) == minimum; }, 10s))
      << printed(client_size(window->hwnd)) << ", wanted " << printed(minimum);

  // Closed as a user closes it: the shell ends both sidecars and exits with 0.
  const auto close_at = Clock::now();
  PostMessageW(window->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(exit_code_within(60s), 0u) << stderr_text();
  const auto exited_after = Clock::now() - close_at;
  for (const auto& r : running) EXPECT_TRUE(r.ended_within(10s)) << "a sidecar still runs";
  std::printf("titled window after %lld ms, exit %lld ms after close\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(titled_after).count()),
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(exited_after).count()));
}

TEST_F(InstalledShellOnWine, AMissingServerFolderShowsTheErrorPageAndWritesTheLine) {
  // A copy of the shell with the sidecar runtime beside it but no server folder.
  const os::Path bare = dir_.folder("bare");
  const os::Path shell = os::path_join(bare, "orvik-desktop.exe");
  const os::Path node = os::path_join(bare, "framewell-node.exe");
  ASSERT_TRUE(CopyFileW(os::path_join(layout_, "orvik-desktop.exe").c_str(), shell.c_str(), TRUE));
  if (!CreateHardLinkW(node.c_str(), os::path_join(layout_, "framewell-node.exe").c_str(), nullptr)) {
    ASSERT_TRUE(CopyFileW(os::path_join(layout_, "framewell-node.exe").c_str(), node.c_str(), TRUE));
  }

  start(shell);
  const auto window = wait_for_main_window();
  ASSERT_TRUE(window) << "no window titled with the product; shell stderr:\n" << stderr_text();
  const std::string failure = "server resources not found at " + os::to_utf8_lossy(os::path_join(bare, "server"));
  EXPECT_TRUE(has_line(stderr_text(), "[framewell-desktop] " + failure)) << stderr_text();

  ASSERT_TRUE(poll_until([&] { return !navigations().empty(); }, 10s));
  const auto loads = navigations();
  ASSERT_EQ(loads.size(), 1u);
  namespace app = framewell_desktop::app;
  EXPECT_EQ(loads[0][1], app::to_data_url(app::startup_error_page(
                             failure, os::to_utf8_lossy(os::path_join(os::from_utf8(data_dir_), "logs")))));
  EXPECT_EQ(loads[0][2], "200");
  EXPECT_EQ(loads[0][3], "Orvik Video Editor");
  EXPECT_TRUE(poll_until([&] { return window_titled({window->pid}, product_title).has_value(); }, 10s));
  EXPECT_TRUE(children_named(shell_pid_, L"framewell-node.exe").empty());

  PostMessageW(window->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(exit_code_within(60s), 0u) << stderr_text();
}

TEST_F(InstalledShellOnWine, ABrowserThatNeverAnswersEndsTheShellAtTheLimitWithNothingLeftRunning) {
  guards_.at("FAKE_BROWSER_MODE").set("mute");
  start(os::path_join(layout_, "orvik-desktop.exe"));
  std::vector<Waitable> browser;
  ASSERT_TRUE(poll_until(
      [&] {
        for (const DWORD pid : children_named(shell_pid_, L"fake_browser.exe")) browser.emplace_back(pid);
        return !browser.empty();
      },
      60s))
      << "the stand-in browser was not seen running; shell stderr:\n" << stderr_text();

  const auto limit = std::chrono::milliseconds(framewell_desktop::webhost::engine::browser_first_answer_limit_ms);
  EXPECT_EQ(exit_code_within(limit + 60s), 101u) << stderr_text();
  EXPECT_GE(Clock::now() - started_at_, limit);
  EXPECT_TRUE(has_line(stderr_text(), "the browser engine ended before it was ready: the browser " + browser_ +
                                          " did not answer within " + std::to_string(limit.count() / 1000) +
                                          " s of its start"))
      << stderr_text();
  for (const auto& b : browser) EXPECT_TRUE(b.ended_within(10s)) << "the browser still runs";
  // No sidecar was started.
  EXPECT_FALSE(os::path_exists(os::path_join(os::from_utf8(data_dir_), "logs")));
}

TEST_F(InstalledShellOnWine, TheBrowserEndingEndsTheShellAndBothSidecars) {
  start(os::path_join(layout_, "orvik-desktop.exe"));
  const auto window = wait_for_main_window();
  ASSERT_TRUE(window) << "no window titled with the product; shell stderr:\n" << stderr_text();
  std::vector<Waitable> sidecars;
  for (const DWORD pid : children_named(shell_pid_, L"framewell-node.exe")) sidecars.emplace_back(pid);
  ASSERT_EQ(sidecars.size(), 2u);
  // The hold titles the window while the shell still sets it up; a browser that ends then fails
  // the window's opening, which is another matter. The editor's load comes after that set-up.
  ASSERT_TRUE(poll_until([&] { return !navigations().empty(); }, 10s));

  HANDLE browser = OpenProcess(PROCESS_TERMINATE, FALSE, window->pid);
  ASSERT_NE(browser, nullptr);
  EXPECT_TRUE(TerminateProcess(browser, 1));
  CloseHandle(browser);
  EXPECT_EQ(exit_code_within(60s), 0u) << stderr_text();
  for (const auto& s : sidecars) EXPECT_TRUE(s.ended_within(10s)) << "a sidecar still runs";
  EXPECT_NE(stderr_text().find("the browser engine ended"), std::string::npos) << stderr_text();
}

}  // namespace
