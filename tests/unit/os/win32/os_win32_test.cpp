// Windows-only behaviour of the OS layer: UTF-16 values, message tables, extended-length paths,
// thread attributes, the handles a launched child inherits.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <filesystem>

#include "os/env.hpp"
#include "os/error.hpp"
#include "os/fs.hpp"
#include "os/path.hpp"
#include "os/pipe.hpp"
#include "os/process.hpp"
#include "os/thread.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
namespace os = framewell_desktop::os;

namespace {

TEST(WinEnv, UnpairedSurrogateCountsAsAbsentButRawReadsIt) {
  const std::wstring value = {L'o', L'k', wchar_t(0xD83D), L'x'};
  ASSERT_TRUE(::SetEnvironmentVariableW(L"ORVIK_FOUNDATION_UNITS", value.c_str()));
  EXPECT_EQ(os::env_var("ORVIK_FOUNDATION_UNITS"), std::nullopt);
  EXPECT_EQ(os::env_var_raw("ORVIK_FOUNDATION_UNITS"), value);
}

TEST(WinErrorText, CodesFormsAndFallback) {
  // Message words differ between systems (and under Wine); the forms and codes do not.
  const std::string not_found = os::os_error_text(ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(not_found.ends_with(" (os error 2)")) << not_found;
  EXPECT_EQ(not_found.find('\r'), std::string::npos) << not_found;

  ::SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_TRUE(os::last_os_error_text().ends_with(" (os error 5)"));

  // A code no message table knows.
  const std::string unknown = os::os_error_text(static_cast<std::int32_t>(0xE0001234u));
  EXPECT_TRUE(unknown.starts_with("OS Error -536866252 (FormatMessageW() returned error ")) << unknown;
  EXPECT_TRUE(unknown.ends_with(")")) << unknown;
}

TEST(WinPaths, TemporaryFolderEndsInSeparator) {
  const os::Path t = os::temp_dir();
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.back(), L'\\');
  EXPECT_TRUE(os::path_exists(t));
}

TEST(WinThread, StackReservationAndDescriptionReachTheThread) {
  constexpr std::size_t stack = std::size_t{8} * 1024 * 1024;  // beyond the 2 MiB default
  // This SDK does not declare the call; the system has it.
  using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  const auto get_description = reinterpret_cast<GetDescription>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  ASSERT_NE(get_description, nullptr);
  ULONG_PTR low = 0, high = 0;
  std::wstring description;
  const auto ran = os::run_thread_and_join(stack, "create-gen-ctx \u00e9", [&] {
    ::GetCurrentThreadStackLimits(&low, &high);
    PWSTR text = nullptr;
    if (SUCCEEDED(get_description(::GetCurrentThread(), &text)) && text != nullptr) {
      description = text;
      ::LocalFree(text);
    }
  });
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_GE(high - low, stack);
  EXPECT_EQ(description, L"create-gen-ctx \u00e9");
}

os::Path helper_program() { return os::path_join(*os::current_exe_dir().value(), "sidecar_child.exe"); }

std::string value_of(const os::NativeHandle& h) { return std::to_string(reinterpret_cast<std::uintptr_t>(h.get())); }

bool inheritable(const os::NativeHandle& h) {
  DWORD flags = 0;
  return ::GetHandleInformation(h.get(), &flags) && (flags & HANDLE_FLAG_INHERIT) != 0;
}

// Everything that comes out of the pipe until its writers are gone.
std::string drain(const os::NativeHandle& read_end) {
  std::string all;
  while (os::read_some(read_end, all, 5000) == os::ReadResult::Data) {
  }
  return all;
}

TEST(WinLaunch, ChildInheritsTheListedHandlesAndNoOther) {
  auto first = os::create_pipe(), second = os::create_pipe(), stray = os::create_pipe();
  ASSERT_TRUE(first && second && stray);
  // Inheritable here, as a handle made by a careless caller would be, but not in the list.
  ASSERT_TRUE(::SetHandleInformation(stray->write_end.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT));
  test_support::TempFolder folder;
  auto log = os::open_child_log(folder.path("handles.txt"));
  ASSERT_TRUE(log) << log.error();

  os::LaunchRequest request;
  request.program = helper_program();
  request.args = {value_of(first->write_end), value_of(second->write_end), value_of(stray->write_end), "handles"};
  request.stdout_handle = &*log;
  request.stderr_handle = &*log;
  request.handles = {{&first->write_end, std::nullopt}, {&second->write_end, std::nullopt}};
  auto child = os::launch_process(request);
  ASSERT_TRUE(child) << child.error();
  EXPECT_FALSE(inheritable(first->write_end)) << "the handle is made inheritable only for the launch";
  EXPECT_FALSE(inheritable(second->write_end));
  EXPECT_EQ(child->wait(), os::ExitStatus{});
  first->write_end.reset();
  second->write_end.reset();
  stray->write_end.reset();
  log->reset();

  // The listed handles reach the child with their values; the stray one does not.
  EXPECT_EQ(drain(first->read_end), "at:" + request.args[0] + "\n");
  EXPECT_EQ(drain(second->read_end), "at:" + request.args[1] + "\n");
  EXPECT_EQ(drain(stray->read_end), "");
  const std::string report = os::read_file(folder.path("handles.txt")).value_or("");
  EXPECT_TRUE(report.starts_with(request.args[0] + ":written\n" + request.args[1] + ":written\n")) << report;
}

TEST(WinLaunch, HandlesKeepTheirValuesAndTakeNoNumber) {
  auto pipe = os::create_pipe();
  ASSERT_TRUE(pipe) << pipe.error();
  os::LaunchRequest request;
  request.program = helper_program();
  request.args = {"exit:0"};
  request.handles = {{&pipe->write_end, 3}};
  auto child = os::launch_process(request);
  ASSERT_FALSE(child.has_value());
  EXPECT_EQ(child.error(), "a Windows handle keeps its value in the child; it takes no number");
}

}  // namespace
