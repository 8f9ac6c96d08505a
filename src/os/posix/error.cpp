// Operating-system error text on POSIX systems.
#include "os/error.hpp"

#include <cerrno>
#include <cstring>

#include "text/utf.hpp"

namespace framewell_desktop::os {

std::int32_t last_error_code() { return errno; }

std::string os_error_text(std::int32_t code) {
  char buf[512];
  // The GNU strerror_r returns the message, which may or may not live in buf.
  const char* msg = ::strerror_r(code, buf, sizeof buf);
  std::string text = text::utf8_lossy(msg ? msg : "Unknown error");
  text::trim_end_white_space(text);
  return text + " (os error " + std::to_string(code) + ")";
}

}  // namespace framewell_desktop::os
