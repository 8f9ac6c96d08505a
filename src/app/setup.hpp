// The setup step: starts the local server and opens window "main" on the editor or error page.
#pragma once

#include <expected>
#include <string>

#include "webhost/app.hpp"

namespace framewell_desktop::app {

std::expected<void, std::string> setup_app(webhost::App& app);

}  // namespace framewell_desktop::app
