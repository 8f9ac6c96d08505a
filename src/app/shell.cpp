// The shell's main sequence.
#include "app/shell.hpp"

namespace framewell_desktop::app {

int shell_main() { return 0; }

}  // namespace framewell_desktop::app
