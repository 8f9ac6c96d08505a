// Test-only child processes on Windows, with CreateProcessW.
#include "support/child.hpp"

#include <windows.h>

#include <algorithm>

#include "os/env.hpp"
#include "os/error.hpp"
#include "os/path.hpp"

namespace test_support {

namespace os = framewell_desktop::os;

namespace {

// Uppercases ASCII letters only, so environment names can be compared and sorted without regard to
// case; any other character stays as it is, e.g. "Path_1" becomes "PATH_1".
os::NativeString upper(os::NativeStringView s) {
  os::NativeString out(s);
  for (auto& c : out)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
  return out;
}

// An inheritable handle for a child's standard stream: the null device, or a file made anew.
HANDLE open_stream(const os::Path& path, bool output) {
  // The handle is made inheritable because CreateProcessW below is told to pass inheritable
  // handles to the child.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  // The null device serves both directions; any other path is truncated or created for output, and
  // must already exist for input. Both sharing modes are kept so the file can be read while the
  // child still has it open.
  if (path == L"NUL")
    return ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING,
                         0, nullptr);
  return ::CreateFileW(path.c_str(), output ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                       output ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// Copies the current environment, dropping every entry whose name equals one of the given names,
// ignoring ASCII case: with names {"path"}, an entry "Path=..." is dropped.
std::vector<std::pair<os::NativeString, os::NativeString>> environment_without(const std::vector<std::string>& names) {
  auto env = os::env_snapshot();
  std::erase_if(env, [&](const auto& kv) {
    for (const auto& n : names)
      if (upper(kv.first) == upper(os::from_utf8(n))) return true;
    return false;
  });
  return env;
}

Child::Child(const os::Path& program, const std::vector<os::NativeString>& args, const os::Path& working_folder,
             const std::optional<Environment>& environment, const os::Path& out_path, const os::Path& err_path,
             void* input, unsigned long flags) {
  // Only the program is quoted; each argument is appended after a single space as given, so an
  // argument holding spaces must carry its own quotes.
  os::NativeString command = L"\"" + program + L"\"";
  for (const auto& a : args) command += L" " + a;
  // The block is sorted by name, as the system expects, and ends with an extra zero.
  os::NativeString block;
  if (environment) {
    auto env = *environment;
    // Sorting compares uppercased names, so "path" and "PATH" sort alike.
    std::sort(env.begin(), env.end(), [](const auto& a, const auto& b) { return upper(a.first) < upper(b.first); });
    for (const auto& [k, v] : env) {
      block += k + L"=" + v;
      block.push_back(L'\0');
    }
    // Each entry already ends in a zero, so this second zero marks the end of the block.
    block.push_back(L'\0');
    // The block is made of wide characters, which the system reads only with this flag.
    flags |= CREATE_UNICODE_ENVIRONMENT;
  }
  // Without a caller's input handle the child reads the null device; this handle is opened here
  // and closed right after the child is created.
  HANDLE nothing = input == nullptr ? open_stream(L"NUL", false) : nullptr;
  HANDLE out = open_stream(out_path, true), err = open_stream(err_path, true);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = input != nullptr ? static_cast<HANDLE>(input) : nothing;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  const BOOL ok = ::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, flags,
                                   environment ? block.data() : nullptr,
                                   working_folder.empty() ? nullptr : working_folder.c_str(), &si, &pi);
  // The error text is taken before the CloseHandle calls below, which could change the last error.
  if (!ok) start_error_ = os::last_os_error_text();
  // The parent closes its copies; the child keeps the ones it inherited, so the output files stay
  // open only while the child, or a process holding its handles, runs.
  if (nothing != nullptr) ::CloseHandle(nothing);
  ::CloseHandle(out);
  ::CloseHandle(err);
  if (!ok) return;
  ::CloseHandle(pi.hThread);
  process_ = pi.hProcess;
  pid_ = pi.dwProcessId;
}

// A child still running at destruction is terminated and waited for, up to 10 s, before its handle
// is closed.
Child::~Child() {
  kill();
  if (process_ != nullptr) ::CloseHandle(process_);
}

// Once an exit code is known it is returned without waiting again; a child that never started
// returns nullopt, as does a wait that times out or fails.
std::optional<int> Child::wait_for_exit(std::chrono::milliseconds timeout) {
  if (status_ || process_ == nullptr) return status_;
  if (::WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  ::GetExitCodeProcess(process_, &code);
  status_ = static_cast<int>(code);
  return status_;
}

// Terminates with exit code 1, then waits so the status is recorded and later waits return it.
void Child::kill() {
  if (process_ == nullptr || status_) return;
  ::TerminateProcess(process_, 1);
  wait_for_exit(std::chrono::seconds(10));
}

ChildResult run_child(const ChildRun& run) {
  ChildResult result;
  const os::Path out_path = os::path_join(run.output_folder, "stdout.txt");
  const os::Path err_path = os::path_join(run.output_folder, "stderr.txt");
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE in_read = nullptr, in_write = nullptr;
  // The child's input is a pipe; its write end is made non-inheritable so the child holds no copy
  // of it, and closing that end here ends the child's input.
  if (!::CreatePipe(&in_read, &in_write, &sa, 0)) {
    result.start_error = os::last_os_error_text();
    return result;
  }
  ::SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  Child child(run.program, run.args, run.working_folder, run.environment, out_path, err_path, in_read,
              CREATE_NO_WINDOW);
  ::CloseHandle(in_read);
  if (!child.started()) {
    ::CloseHandle(in_write);
    result.start_error = child.start_error();
    return result;
  }
  result.started = true;
  // The write end stays open until after_start returns, so the child's input does not end before
  // then.
  if (run.after_start) run.after_start();
  ::CloseHandle(in_write);

  auto code = child.wait_for_exit(run.timeout);
  // On timeout the child is killed and its status taken without further waiting.
  if (!code) {
    child.kill();
    result.timed_out = true;
    code = child.wait_for_exit(std::chrono::milliseconds(0));
  }
  // A program that outlived even its killing still runs: the system's code for that.
  result.exit_code = code.value_or(static_cast<int>(STILL_ACTIVE));
  // The output files are read only after the child has ended or been killed.
  result.out = read_text(out_path);
  result.err = read_text(err_path);
  return result;
}

bool process_exists(std::int64_t pid) {
  // Failing to open the process, for lack of such a process or of access, counts as not running;
  // an opened process that is already signaled has exited.
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return false;
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

}  // namespace test_support
