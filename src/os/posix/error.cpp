// Operating-system error text on POSIX systems.
#include "os/error.hpp"

#include <cerrno>
#include <cstring>

namespace framewell_desktop::os {

std::int32_t last_error_code() { return errno; }

std::string os_error_text(std::int32_t code) {
  char buf[512];
  // The GNU strerror_r returns the message, which may or may not live in buf.
  const char* msg = ::strerror_r(code, buf, sizeof buf);
  std::string text = msg ? msg : "Unknown error";
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t'))
    text.pop_back();
  return text + " (os error " + std::to_string(code) + ")";
}

}  // namespace framewell_desktop::os
