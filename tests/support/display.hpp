// A display for tests whose engine needs one: a private Xvfb on Linux; on Windows the one that
// the system (under Wine, its wineserver) already has.
#pragma once

namespace test_support {

// On Linux starts the display once per test process, with the screen of the first call
// (width x height x depth), and points DISPLAY at it; false when that fails, or on Windows when
// no window can be shown. The server ends with the test process.
bool ensure_test_display(const char* screen = "1280x800x24");

}  // namespace test_support
