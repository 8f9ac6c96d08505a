// Child processes on Windows: CreateProcessW with a list of the handles to inherit, and the
// handle operations on a started process.
#include "os/process.hpp"

#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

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

Win32Handle inheritable_copy(HANDLE h) {
  HANDLE out = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), h, ::GetCurrentProcess(), &out, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return Win32Handle();
  return Win32Handle(out);
}

// A standard handle of the child, as an inheritable copy that the caller closes after the
// creation call: the given handle, else the null device or this process's own handle (none
// when this process has none, as a program without a console).
std::expected<Win32Handle, std::string> standard_handle(const NativeHandle* given, StandardStream otherwise,
                                                        DWORD own, DWORD access) {
  if (given != nullptr) {
    Win32Handle copy = inheritable_copy(given->get());
    if (!copy) return std::unexpected(last_os_error_text());
    return copy;
  }
  if (otherwise == StandardStream::Shell) {
    const HANDLE h = ::GetStdHandle(own);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return Win32Handle();
    return inheritable_copy(h);
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Win32Handle null_device(::CreateFileW(L"\\\\.\\NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        &inherit, OPEN_EXISTING, 0, nullptr));
  if (!null_device) return std::unexpected(last_os_error_text());
  return null_device;
}

// Makes a handle inheritable for the creation call and puts its flag back afterwards.
class InheritFlag {
 public:
  explicit InheritFlag(HANDLE h) : handle_(h) {}
  InheritFlag(InheritFlag&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)), was_inheritable_(other.was_inheritable_) {}
  InheritFlag(const InheritFlag&) = delete;
  InheritFlag& operator=(const InheritFlag&) = delete;
  ~InheritFlag() {
    if (handle_ != nullptr && !was_inheritable_) ::SetHandleInformation(handle_, HANDLE_FLAG_INHERIT, 0);
  }
  bool set() {
    DWORD flags = 0;
    if (!::GetHandleInformation(handle_, &flags)) return false;
    was_inheritable_ = (flags & HANDLE_FLAG_INHERIT) != 0;
    return was_inheritable_ || ::SetHandleInformation(handle_, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }

 private:
  HANDLE handle_;
  bool was_inheritable_ = true;
};

// The attribute list that names the only handles a child inherits; none when there are none
// (an empty list is refused by the system).
class HandleListAttribute {
 public:
  static std::expected<HandleListAttribute, std::string> make(std::vector<HANDLE> handles) {
    HandleListAttribute a;
    if (handles.empty()) return a;
    a.handles_ = std::move(handles);
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    a.storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(a.storage_.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return std::unexpected(last_os_error_text());
    a.initialized_ = true;
    if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, a.handles_.data(),
                                     a.handles_.size() * sizeof(HANDLE), nullptr, nullptr))
      return std::unexpected(last_os_error_text());
    return a;
  }
  HandleListAttribute(HandleListAttribute&& other) noexcept
      : storage_(std::move(other.storage_)), handles_(std::move(other.handles_)),
        initialized_(std::exchange(other.initialized_, false)) {}
  HandleListAttribute(const HandleListAttribute&) = delete;
  HandleListAttribute& operator=(const HandleListAttribute&) = delete;
  ~HandleListAttribute() {
    if (initialized_) ::DeleteProcThreadAttributeList(get());
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() {
    return initialized_ ? reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()) : nullptr;
  }

 private:
  HandleListAttribute() = default;
  std::vector<unsigned char> storage_;
  std::vector<HANDLE> handles_;  // the list points into this
  bool initialized_ = false;
};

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

  // Without changes the child takes this process's environment as it is.
  std::wstring block;
  if (!r.env.empty())
    block = to_wide_units(
        wincmd::environment_block(wincmd::merge_environment(current_environment(), pairs, compare_names)));

  auto input = standard_handle(nullptr, r.input, STD_INPUT_HANDLE, GENERIC_READ);
  if (!input) return std::unexpected(input.error());
  auto output = standard_handle(r.stdout_handle, r.output, STD_OUTPUT_HANDLE, GENERIC_WRITE);
  if (!output) return std::unexpected(output.error());
  auto error = standard_handle(r.stderr_handle, r.output, STD_ERROR_HANDLE, GENERIC_WRITE);
  if (!error) return std::unexpected(error.error());

  // The child inherits exactly these: its standard handles and the request's own, each once.
  std::vector<HANDLE> inherited;
  auto list = [&](HANDLE h) {
    if (h != nullptr && h != INVALID_HANDLE_VALUE && std::find(inherited.begin(), inherited.end(), h) == inherited.end())
      inherited.push_back(h);
  };
  list(input->get());
  list(output->get());
  list(error->get());
  std::vector<InheritFlag> marked;
  for (const ChildHandle& h : r.handles) {
    if (h.handle == nullptr || !h.handle->valid()) return std::unexpected(std::string("a handle for the child is not open"));
    if (h.at) return std::unexpected(std::string("a Windows handle keeps its value in the child; it takes no number"));
    // The list names inheritable handles only; the flag is put back once the child has its copy.
    marked.emplace_back(h.handle->get());
    if (!marked.back().set()) return std::unexpected(last_os_error_text());
    list(h.handle->get());
  }

  auto attributes = HandleListAttribute::make(inherited);
  if (!attributes) return std::unexpected(attributes.error());

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = input->get();
  si.StartupInfo.hStdOutput = output->get();
  si.StartupInfo.hStdError = error->get();
  si.lpAttributeList = attributes->get();
  PROCESS_INFORMATION pi{};
  const std::wstring cwd(r.working_dir.begin(), r.working_dir.end());
  DWORD flags = CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT;
  if (!block.empty()) flags |= CREATE_UNICODE_ENVIRONMENT;
  const BOOL ok = ::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, inherited.empty() ? FALSE : TRUE,
                                   flags, block.empty() ? nullptr : block.data(), cwd.empty() ? nullptr : cwd.c_str(),
                                   &si.StartupInfo, &pi);
  const DWORD failure = ::GetLastError();
  // The inheritable copies exist only for the creation call; the owners close them here.
  if (!ok) return std::unexpected(os_error_text(static_cast<std::int32_t>(failure)));
  return ChildProcess(Win32Handle(pi.hProcess), Win32Handle(pi.hThread));
}

std::expected<std::int64_t, std::string> process_id(const ChildProcess& child) {
  const DWORD id = ::GetProcessId(child.process_handle().get());
  if (id == 0) return std::unexpected(last_os_error_text());
  return static_cast<std::int64_t>(id);
}

}  // namespace framewell_desktop::os
