// Operating-system error text: the system's message, then " (os error N)".
#pragma once

#include <cstdint>
#include <string>

namespace framewell_desktop::os {

// The calling thread's last error code (GetLastError on Windows, errno elsewhere).
std::int32_t last_error_code();
// The system's message for the code with trailing white space removed, " (os error ", the code
// as a signed decimal number and ")"; the fallbacks when the system has no message for it.
std::string os_error_text(std::int32_t code);
inline std::string last_os_error_text() { return os_error_text(last_error_code()); }

}  // namespace framewell_desktop::os
