// A display for tests whose engine needs one: a private Xvfb on Linux, nothing on Windows.
#pragma once

namespace framewell_desktop::webhost::testing_display {

// Starts the display once per test process and points DISPLAY at it; false when that fails.
bool ensure_test_display();

}  // namespace framewell_desktop::webhost::testing_display
