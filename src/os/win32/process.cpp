// Child processes on Windows: CreateProcessW with inherited standard handles, and the handle
// operations on a started process.
#include "os/process.hpp"

#include <windows.h>

#include "os/env.hpp"
#include "os/error.hpp"
#include "os/fs.hpp"
#include "os/path.hpp"
#include "os/win32/utf16.hpp"
#include "text/utf.hpp"
#include "text/wincmd.hpp"
#include "text/winpath.hpp"

namespace framewell_desktop::os {
namespace {

namespace wincmd = text::wincmd;

int compare_names(std::u16string_view a, std::u16string_view b) {
  const int r = ::CompareStringOrdinal(reinterpret_cast<const wchar_t*>(a.data()), static_cast<int>(a.size()),
                                       reinterpret_cast<const wchar_t*>(b.data()), static_cast<int>(b.size()), TRUE);
  if (r == 0) return wincmd::compare_ignore_case(a, b);  // the call failed: fall back to the pure rule
  return r - CSTR_EQUAL;
}

wincmd::EnvVars current_environment() {
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) return {};
  const wchar_t* end = block;
  while (*end != L'\0') end += std::wcslen(end) + 1;
  wincmd::EnvVars vars = wincmd::parse_environment_block(to_utf16_units(std::wstring_view(block, end - block)));
  ::FreeEnvironmentStringsW(block);
  return vars;
}

std::u16string system_folder(UINT (*query)(LPWSTR, UINT)) {
  wchar_t buf[MAX_PATH + 1];
  const UINT n = query(buf, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return {};
  return to_utf16_units(NativeStringView(buf, n));
}

UINT system_directory(LPWSTR b, UINT n) { return ::GetSystemDirectoryW(b, n); }
UINT windows_directory(LPWSTR b, UINT n) { return ::GetWindowsDirectoryW(b, n); }

std::expected<Win32Handle, std::string> inheritable_copy(const NativeHandle& h) {
  HANDLE out = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), h.get(), ::GetCurrentProcess(), &out, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return std::unexpected(last_os_error_text());
  return Win32Handle(out);
}

}  // namespace

std::expected<std::optional<ExitStatus>, std::string> ChildProcess::try_wait() {
  const DWORD r = ::WaitForSingleObject(process_.get(), 0);
  if (r == WAIT_TIMEOUT) return std::optional<ExitStatus>();
  if (r != WAIT_OBJECT_0) return std::unexpected(last_os_error_text());
  DWORD code = 0;
  if (!::GetExitCodeProcess(process_.get(), &code)) return std::unexpected(last_os_error_text());
  return std::optional<ExitStatus>(ExitStatus{ExitStatus::Kind::Code, code});
}

std::expected<void, std::string> ChildProcess::terminate() {
  if (!::TerminateProcess(process_.get(), 1)) return std::unexpected(last_os_error_text());
  return {};
}

std::expected<ExitStatus, std::string> ChildProcess::wait() {
  if (::WaitForSingleObject(process_.get(), INFINITE) != WAIT_OBJECT_0) return std::unexpected(last_os_error_text());
  DWORD code = 0;
  if (!::GetExitCodeProcess(process_.get(), &code)) return std::unexpected(last_os_error_text());
  return ExitStatus{ExitStatus::Kind::Code, code};
}

std::expected<NativeHandle, std::string> open_child_log(const Path& path) {
  // Others may read, write and delete the log while a child writes it; one left open by an
  // earlier sidecar does not stop a new start.
  Win32Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_ALWAYS, 0, nullptr));
  const DWORD opened = ::GetLastError();
  if (!file) return std::unexpected(os_error_text(static_cast<std::int32_t>(opened)));
  if (opened == ERROR_ALREADY_EXISTS) {
    FILE_ALLOCATION_INFO allocation{};
    if (!::SetFileInformationByHandle(file.get(), FileAllocationInfo, &allocation, sizeof allocation)) {
      // Not every file system (nor Wine) takes the allocation size; the end of file does.
      FILE_END_OF_FILE_INFO eof{};
      if (!::SetFileInformationByHandle(file.get(), FileEndOfFileInfo, &eof, sizeof eof))
        return std::unexpected(last_os_error_text());
    }
  }
  return file;
}

std::expected<NativeHandle, std::string> duplicate_handle(const NativeHandle& handle) {
  HANDLE out = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), handle.get(), ::GetCurrentProcess(), &out, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
    return std::unexpected(last_os_error_text());
  return Win32Handle(out);
}

std::expected<ChildProcess, std::string> launch_process(const LaunchRequest& r) {
  wincmd::EnvVars pairs;
  std::optional<std::u16string> child_path;
  for (const auto& [name, value] : r.env) {
    pairs.emplace_back(text::utf8_to_utf16(name), text::utf8_to_utf16(value));
    if (compare_names(pairs.back().first, u"PATH") == 0) child_path = pairs.back().second;
  }

  wincmd::ProgramSearch search;
  search.runtime = to_utf16_units(r.program);
  search.child_path = child_path;
  if (auto dir = current_exe_dir(); dir && *dir) search.exe_dir = to_utf16_units(**dir);
  search.system_dir = system_folder(system_directory);
  search.windows_dir = system_folder(windows_directory);
  if (auto own = env_var_raw("PATH")) search.own_path = to_utf16_units(*own);
  if (auto cwd = current_dir()) search.current_dir = to_utf16_units(*cwd);
  auto found = wincmd::find_program(search, [](const std::u16string& p) {
    return ::GetFileAttributesW(to_wide_units(p).c_str()) != INVALID_FILE_ATTRIBUTES;
  });
  if (!found) return std::unexpected(found.error());

  std::vector<std::u16string> args;
  for (const auto& a : r.args) args.push_back(text::utf8_to_utf16(a));
  std::wstring application;
  std::wstring line;
  if (wincmd::is_batch_file(*found)) {
    // A batch file runs only through the command interpreter, which parses its command line
    // by rules of its own.
    const std::u16string cmd = text::winpath::join(search.system_dir, u"cmd.exe");
    auto batch = wincmd::batch_command_line(cmd, *found, args);
    if (!batch) return std::unexpected(batch.error());
    application = to_wide_units(cmd);
    line = to_wide_units(*batch);
  } else {
    application = to_wide_units(*found);
    line = to_wide_units(wincmd::command_line(*found, args));
  }

  std::wstring block =
      to_wide_units(wincmd::environment_block(wincmd::merge_environment(current_environment(), pairs, compare_names)));

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Win32Handle null_input(::CreateFileW(L"\\\\.\\NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       &inherit, OPEN_EXISTING, 0, nullptr));
  if (!null_input) return std::unexpected(last_os_error_text());
  Win32Handle out_copy, err_copy;
  if (r.stdout_handle != nullptr) {
    auto c = inheritable_copy(*r.stdout_handle);
    if (!c) return std::unexpected(c.error());
    out_copy = std::move(*c);
  }
  if (r.stderr_handle != nullptr) {
    auto c = inheritable_copy(*r.stderr_handle);
    if (!c) return std::unexpected(c.error());
    err_copy = std::move(*c);
  }

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = null_input.get();
  si.hStdOutput = out_copy.get();
  si.hStdError = err_copy.get();
  PROCESS_INFORMATION pi{};
  const std::wstring cwd(r.working_dir.begin(), r.working_dir.end());
  const BOOL ok = ::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE,
                                   CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, block.data(),
                                   cwd.empty() ? nullptr : cwd.c_str(), &si, &pi);
  const DWORD error = ::GetLastError();
  // The inheritable copies exist only for the creation call; the owners close them here.
  if (!ok) return std::unexpected(os_error_text(static_cast<std::int32_t>(error)));
  return ChildProcess(Win32Handle(pi.hProcess), Win32Handle(pi.hThread));
}

}  // namespace framewell_desktop::os
