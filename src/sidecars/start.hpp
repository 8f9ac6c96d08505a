// The sidecar start sequence: attach to a running server, or start both sidecars and wait.
#pragma once

#include <expected>
#include <string>

#include "sidecars/record.hpp"
#include "webhost/app.hpp"

namespace framewell_desktop {

// The editor address ("http://127.0.0.1:" and the web server's port), or the failure text.
// Stores the started children in the registered Sidecars record.
std::expected<std::string, std::string> start_sidecars(const webhost::AppHandle& app);

}  // namespace framewell_desktop
