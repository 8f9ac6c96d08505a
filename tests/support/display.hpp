// A display for tests whose engine needs one: a private Xvfb on Linux; on Windows the one that
// the system (under Wine, its wineserver) already has.
#pragma once

namespace framewell_desktop::webhost::testing_display {

// On Linux starts the display once per test process and points DISPLAY at it; false when that
// fails, or on Windows when no window can be shown.
bool ensure_test_display();

}  // namespace framewell_desktop::webhost::testing_display
