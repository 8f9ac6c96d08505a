// The session's requests that the program quit (a logout, a service manager's stop, Ctrl+C),
// noted so that the program can end in its ordinary way instead of being cut off.
#pragma once

#include <expected>
#include <string>

namespace framewell_desktop::os {

// From now on SIGTERM, SIGINT and SIGHUP no longer end the process: each only notes a request,
// which take_quit_request reports. On Windows, where such a request reaches the program's
// windows, nothing changes. The error is the operating-system error text.
std::expected<void, std::string> watch_quit_requests();

// True once for every noted request (requests that arrive before it is asked count as one).
bool take_quit_request() noexcept;

}  // namespace framewell_desktop::os
