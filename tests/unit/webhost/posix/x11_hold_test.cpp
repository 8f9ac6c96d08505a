// The X11 hold on a window of the test's own, on an X server that the test ends: the loss is
// reported, and nothing the hold does afterwards waits for ever.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "support/env_guard.hpp"
#include "support/posix/private_display.hpp"
#include "support/temp_folder.hpp"
#include "webhost/engine/platform.hpp"

namespace framewell_desktop::webhost::engine {
namespace {

// The outcome is the exit code: 0 when the loss is reported as it should be, 1 otherwise. A hold
// that waits for ever is ended by the alarm and fails the test.
int hold_across_the_servers_end() {
  ::alarm(60);
  test_support::TempFolder dir("x11-hold");
  std::optional<test_support::PrivateDisplay> server(std::in_place, "x11-hold", dir);
  if (!server->ready()) return 2;
  const std::string name = server->name();
  test_support::EnvGuard display{"DISPLAY", name.c_str()};

  // A window titled with the token that the hold looks for, as the browser's is at first.
  Display* own = XOpenDisplay(name.c_str());
  if (own == nullptr) return 3;
  XSetIOErrorExitHandler(own, [](Display*, void*) {}, nullptr);
  const Window window = XCreateSimpleWindow(own, DefaultRootWindow(own), 0, 0, 800, 600, 0, 0, 0);
  XStoreName(own, window, "orvikwindow1x1");
  XMapWindow(own, window);
  XSync(own, False);

  auto hold = open_window_system();
  if (!hold || !*hold) return 4;
  Decoration deco;
  deco.title = "Orvik Video Editor";
  // An icon far larger than Xlib's request buffer.
  deco.icon_width = deco.icon_height = 128;
  deco.icon_rgba.assign(std::size_t{4} * 128 * 128, 0x80);
  deco.class_instance = "com.orvik.framewell";
  deco.class_name = "Orvik Video Editor";
  (*hold)->track("main", "orvikwindow1x1", deco);
  for (int turn = 0; turn < 500 && !(*hold)->found("main"); ++turn) {
    (*hold)->pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!(*hold)->found("main") || (*hold)->lost()) return 5;

  server.reset();  // killed and collected
  // Each of these would rewrite title, icon and size on the lost connection.
  (*hold)->set_min_size("main", {1000, 700});
  (*hold)->pump();
  (void)(*hold)->window_size("main");
  const auto lost = (*hold)->lost();
  hold->reset();
  XCloseDisplay(own);
  return lost == "lost the connection to the X display \"" + name + "\"" ? 0 : 1;
}

TEST(X11HoldDeathTest, TheServersEndIsReportedAndNothingAfterItWaitsForEver) {
  EXPECT_EXIT(std::exit(hold_across_the_servers_end()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace framewell_desktop::webhost::engine
