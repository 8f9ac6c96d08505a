// Exit-status text shared by both backends.
#include <cstdio>

#include "os/process.hpp"

namespace framewell_desktop::os {

// Example: value 3 gives "exit code: 3", while 0xC0000005 has bit 31 set and gives "exit code:
// 0xc0000005".
std::string exit_status_text(const ExitStatus& status) {
  if (status.kind == ExitStatus::Kind::Signal) return "signal: " + std::to_string(status.value);
  if ((status.value & 0x80000000u) == 0) return "exit code: " + std::to_string(status.value);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(status.value));
  return std::string("exit code: 0x") + hex;
}

}  // namespace framewell_desktop::os
