// Test-only child runner on Windows, with CreateProcessW.
#include "support/child.hpp"

#include <windows.h>

#include <algorithm>

#include "os/env.hpp"
#include "os/error.hpp"
#include "os/path.hpp"

namespace test_support {

namespace os = framewell_desktop::os;

namespace {

os::NativeString upper(os::NativeStringView s) {
  os::NativeString out(s);
  for (auto& c : out)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
  return out;
}

HANDLE open_output(const os::Path& path) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::vector<std::pair<os::NativeString, os::NativeString>> environment_without(const std::vector<std::string>& names) {
  auto env = os::env_snapshot();
  std::erase_if(env, [&](const auto& kv) {
    for (const auto& n : names)
      if (upper(kv.first) == upper(os::from_utf8(n))) return true;
    return false;
  });
  return env;
}

ChildResult run_child(const ChildRun& run) {
  ChildResult result;
  const os::Path out_path = os::path_join(run.output_folder, "stdout.txt");
  const os::Path err_path = os::path_join(run.output_folder, "stderr.txt");
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE in_read = nullptr, in_write = nullptr;
  if (!::CreatePipe(&in_read, &in_write, &sa, 0)) {
    result.start_error = os::last_os_error_text();
    return result;
  }
  ::SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  HANDLE out = open_output(out_path), err = open_output(err_path);

  os::NativeString command = L"\"" + run.program + L"\"";
  for (const auto& a : run.args) command += L" " + a;
  // The block is sorted by name, as the system expects, and ends with an extra zero.
  auto env = run.environment;
  std::sort(env.begin(), env.end(), [](const auto& a, const auto& b) { return upper(a.first) < upper(b.first); });
  os::NativeString block;
  for (const auto& [k, v] : env) {
    block += k + L"=" + v;
    block.push_back(L'\0');
  }
  block.push_back(L'\0');

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in_read;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  const BOOL ok = ::CreateProcessW(run.program.c_str(), command.data(), nullptr, nullptr, TRUE,
                                   CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(),
                                   run.working_folder.c_str(), &si, &pi);
  const std::string create_error = ok ? std::string() : os::last_os_error_text();
  ::CloseHandle(in_read);
  ::CloseHandle(out);
  ::CloseHandle(err);
  if (!ok) {
    ::CloseHandle(in_write);
    result.start_error = create_error;
    return result;
  }
  result.started = true;
  if (run.after_start) run.after_start();
  ::CloseHandle(in_write);

  if (::WaitForSingleObject(pi.hProcess, static_cast<DWORD>(run.timeout.count())) != WAIT_OBJECT_0) {
    ::TerminateProcess(pi.hProcess, 1);
    ::WaitForSingleObject(pi.hProcess, 10000);
    result.timed_out = true;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(pi.hProcess, &code);
  result.exit_code = static_cast<int>(code);
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  result.out = read_text(out_path);
  result.err = read_text(err_path);
  return result;
}

}  // namespace test_support
