// The engine's part of starting the browser that differs between systems: how the browser
// receives its protocol pipe.
#pragma once

#include "os/pipe.hpp"
#include "os/process.hpp"

namespace framewell_desktop::webhost::engine {

// Adds to the request what hands the browser the read end of `commands` and the write end of
// `answers`: descriptors 3 and 4 on POSIX, two inherited handles named on the command line
// (--remote-debugging-io-pipes=<read>,<write>) on Windows.
void hand_over_pipe(os::LaunchRequest& request, const os::Pipe& commands, const os::Pipe& answers);

}  // namespace framewell_desktop::webhost::engine
