// Windows needs no display server for the engine's tests.
#include "unit/webhost/display.hpp"

namespace framewell_desktop::webhost::testing_display {

bool ensure_test_display() { return true; }

}  // namespace framewell_desktop::webhost::testing_display
