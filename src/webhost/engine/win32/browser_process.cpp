// The browser process on Windows: CreateProcessW with the protocol pipe handed over as two
// inherited handles named on the command line (--remote-debugging-io-pipes=<read>,<write>).
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <thread>

#include "os/env.hpp"
#include "os/error.hpp"
#include "os/fs.hpp"
#include "os/path.hpp"
#include "webhost/engine/platform.hpp"

namespace framewell_desktop::webhost::engine {
namespace {

void close_handle(HANDLE& h) {
  if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  h = nullptr;
}

// One argument quoted by the rules that CommandLineToArgvW and the C runtime read back.
std::wstring quote_argument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

class WindowsBrowser : public BrowserProcess {
 public:
  WindowsBrowser(HANDLE process, HANDLE to_browser, HANDLE from_browser, DWORD pid)
      : process_(process), to_(to_browser), from_(from_browser), pid_(pid) {}
  ~WindowsBrowser() override {
    close_pipe();
    if (!ended_) {
      TerminateProcess(process_, 1);
      WaitForSingleObject(process_, 5000);
    }
    close_handle(process_);
  }

  std::expected<void, std::string> send(std::string_view bytes) override {
    if (to_ == nullptr) return std::unexpected(std::string("the browser's pipe is closed"));
    while (!bytes.empty()) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
      if (!WriteFile(to_, bytes.data(), chunk, &written, nullptr)) return std::unexpected(os::last_os_error_text());
      bytes.remove_prefix(written);
    }
    return {};
  }

  // Anonymous pipes cannot be waited on, so look and, when empty, rest for a moment.
  Read receive(std::string& buffer, int wait_ms) override {
    if (from_ == nullptr) return Read::Closed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (true) {
      DWORD available = 0;
      if (!PeekNamedPipe(from_, nullptr, 0, nullptr, &available, nullptr)) return Read::Closed;
      if (available > 0) {
        char chunk[65536];
        DWORD got = 0;
        if (!ReadFile(from_, chunk, std::min<DWORD>(available, sizeof chunk), &got, nullptr)) return Read::Closed;
        buffer.append(chunk, got);
        return Read::Data;
      }
      if (std::chrono::steady_clock::now() >= deadline) return Read::Nothing;
      Sleep(1);
    }
  }

  void close_pipe() override {
    close_handle(to_);
    close_handle(from_);
  }

  bool wait_exit(int timeout_ms) override {
    if (!ended_ && WaitForSingleObject(process_, static_cast<DWORD>(timeout_ms)) == WAIT_OBJECT_0) ended_ = true;
    return ended_;
  }

  void kill() override {
    if (!ended_) TerminateProcess(process_, 1);
  }

  std::int64_t pid() const override { return pid_; }

 private:
  HANDLE process_;
  HANDLE to_, from_;
  DWORD pid_;
  bool ended_ = false;
};

}  // namespace

std::expected<std::unique_ptr<BrowserProcess>, std::string> launch_browser(const os::Path& program,
                                                                           const std::vector<std::string>& arguments,
                                                                           bool with_pipe) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE child_reads = nullptr, we_write = nullptr, we_read = nullptr, child_writes = nullptr;
  auto close_all = [&] {
    close_handle(child_reads);
    close_handle(we_write);
    close_handle(we_read);
    close_handle(child_writes);
  };
  std::wstring command_line = quote_argument(program);
  for (const auto& a : arguments) command_line += L" " + quote_argument(os::from_utf8(a));
  if (with_pipe) {
    if (!CreatePipe(&child_reads, &we_write, &inherit, 0) || !CreatePipe(&we_read, &child_writes, &inherit, 0)) {
      const std::string err = os::last_os_error_text();
      close_all();
      return std::unexpected("cannot create the browser's pipe: " + err);
    }
    // Our own ends stay with us.
    SetHandleInformation(we_write, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(we_read, HANDLE_FLAG_INHERIT, 0);
    command_line += L" --remote-debugging-io-pipes=" +
                    std::to_wstring(reinterpret_cast<std::uintptr_t>(child_reads)) + L"," +
                    std::to_wstring(reinterpret_cast<std::uintptr_t>(child_writes));
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::wstring mutable_line = command_line;
  if (!CreateProcessW(program.c_str(), mutable_line.data(), nullptr, nullptr, with_pipe ? TRUE : FALSE,
                      CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    const std::string err = os::last_os_error_text();
    close_all();
    return std::unexpected("cannot start the browser " + os::to_utf8_lossy(program) + ": " + err);
  }
  CloseHandle(pi.hThread);
  close_handle(child_reads);
  close_handle(child_writes);
  return std::make_unique<WindowsBrowser>(pi.hProcess, we_write, we_read, pi.dwProcessId);
}

std::expected<os::Path, std::string> find_browser() {
  if (auto chosen = os::env_var_raw(browser_override_variable); chosen && !chosen->empty()) {
    if (!os::path_exists(*chosen))
      return std::unexpected("the browser named by " + std::string(browser_override_variable) +
                             " does not exist: " + os::to_utf8_lossy(*chosen));
    return *chosen;
  }
  const std::pair<const char*, const char*> candidates[] = {
      {"ProgramFiles(x86)", "Microsoft\\Edge\\Application\\msedge.exe"},
      {"ProgramFiles", "Microsoft\\Edge\\Application\\msedge.exe"},
      {"ProgramFiles", "Google\\Chrome\\Application\\chrome.exe"},
      {"ProgramFiles(x86)", "Google\\Chrome\\Application\\chrome.exe"},
      {"LOCALAPPDATA", "Google\\Chrome\\Application\\chrome.exe"},
      {"LOCALAPPDATA", "Chromium\\Application\\chrome.exe"},
  };
  for (const auto& [variable, relative] : candidates) {
    auto base = os::env_var_raw(variable);
    if (!base || base->empty()) continue;
    const os::Path path = os::path_join(*base, relative);
    if (os::path_exists(path)) return path;
  }
  return std::unexpected("no Chromium-family browser found (looked for Edge and Chrome under Program Files; " +
                         std::string(browser_override_variable) + " may name one)");
}

std::vector<std::string> process_arguments() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> out;
  if (argv == nullptr) return out;
  for (int i = 0; i < count; ++i) out.push_back(os::to_utf8_lossy(argv[i]));
  LocalFree(argv);
  return out;
}

}  // namespace framewell_desktop::webhost::engine
