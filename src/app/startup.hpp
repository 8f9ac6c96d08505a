// Process preparation before the window host exists: working folder, engine runtime folder
// (CEF_PATH) and the remote-debugging default.
#pragma once

namespace framewell_desktop::app {

// Runs the three preparation steps in order. Ends the process with exit code 1 when the working
// folder cannot be set, and with 101 when the environment cannot be written.
void prepare_process();

}  // namespace framewell_desktop::app
