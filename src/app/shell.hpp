// The shell's main sequence: process preparation, window-host assembly and the main loop.
#pragma once

namespace framewell_desktop::app {

// Runs the whole shell and returns the process's exit code.
int shell_main();

}  // namespace framewell_desktop::app
