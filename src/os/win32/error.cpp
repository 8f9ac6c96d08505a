// Operating-system error text on Windows, from the system's message tables.
#include "os/error.hpp"

#include <windows.h>

#include "os/native.hpp"
#include "text/utf.hpp"

namespace framewell_desktop::os {

std::int32_t last_error_code() { return static_cast<std::int32_t>(::GetLastError()); }

// Codes with bit 28 set lose that bit and are looked up in ntdll's messages. When ntdll cannot be
// found, the system table is searched with the stripped code.
std::string os_error_text(std::int32_t code) {
  DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD message_id = static_cast<DWORD>(code);
  HMODULE module = nullptr;
  // NTSTATUS values carry bit 28 (FACILITY_NT_BIT); their texts live in ntdll's table.
  if ((message_id & 0x10000000u) != 0) {
    message_id &= ~0x10000000u;
    module = ::GetModuleHandleW(L"ntdll.dll");
    if (module != nullptr) flags |= FORMAT_MESSAGE_FROM_HMODULE;
  }
  wchar_t buf[2048];
  const DWORD n = ::FormatMessageW(flags, module, message_id, 0, buf, 2048, nullptr);
  // When no text exists, the result names both the original code and FormatMessageW's own error.
  if (n == 0) {
    const DWORD err = ::GetLastError();
    return "OS Error " + std::to_string(code) + " (FormatMessageW() returned error " +
           std::to_string(static_cast<std::int32_t>(err)) + ")";
  }
  auto msg = to_utf8(NativeStringView(buf, n));
  if (!msg) return "OS Error " + std::to_string(code) + " (FormatMessageW() returned invalid UTF-16)";
  // System messages end in a line break, which is trimmed before the code is appended, giving
  // "<text> (os error 5)".
  text::trim_end_white_space(*msg);
  return *msg + " (os error " + std::to_string(code) + ")";
}

}  // namespace framewell_desktop::os
