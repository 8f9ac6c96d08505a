// Threads on Windows, started through the C runtime.
#include "os/thread.hpp"

#include <process.h>
#include <windows.h>

#include <climits>

#include "os/error.hpp"
#include "os/native.hpp"

namespace framewell_desktop::os {
namespace {

unsigned __stdcall thread_entry(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return 0;
}

}  // namespace

std::expected<void, std::string> run_thread_and_join(std::size_t stack_bytes, std::string_view name,
                                                     const std::function<void()>& body) {
  // The C runtime takes the size as an unsigned int; a larger one must not wrap to a small stack.
  if (stack_bytes > UINT_MAX) return std::unexpected(os_error_text(ERROR_NOT_ENOUGH_MEMORY));
  // Through the C runtime, not CreateThread, since the body allocates and may throw.
  const auto started = _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), thread_entry,
                                      const_cast<std::function<void()>*>(&body),
                                      STACK_SIZE_PARAM_IS_A_RESERVATION | CREATE_SUSPENDED, nullptr);
  if (started == 0) return std::unexpected(last_os_error_text());
  HANDLE thread = reinterpret_cast<HANDLE>(started);
  // The name is a help for debuggers only; older systems lack the call, which changes nothing.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll"))
    if (auto set = reinterpret_cast<SetDescription>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription"))))
      set(thread, from_utf8(name).c_str());
  ResumeThread(thread);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return {};
}

}  // namespace framewell_desktop::os
