// Quit requests on Windows: a logout or a close reaches the browser's windows as a close, which
// ends the program in its ordinary way, so there is nothing to watch here.
#include "os/signals.hpp"

namespace framewell_desktop::os {

std::expected<void, std::string> watch_quit_requests() { return {}; }

bool take_quit_request() noexcept { return false; }

}  // namespace framewell_desktop::os
