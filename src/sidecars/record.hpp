// The shell-wide record of started sidecars, and the run-event handler that ends them at exit.
#pragma once

#include "webhost/app.hpp"

namespace framewell_desktop {

struct Sidecars;  // defined here by the sidecar work

// Terminates and waits for every stored sidecar on Exit; every other event passes unchanged.
void handle_run_event(const webhost::AppHandle& app, webhost::AppRunEvent event);

}  // namespace framewell_desktop
