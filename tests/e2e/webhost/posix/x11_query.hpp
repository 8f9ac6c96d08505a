// Reads what a test needs to see of a native X11 window (kept apart: Xlib's macros clash with GoogleTest).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace framewell_desktop::browser_test {

struct XWindowFacts {
  std::string name, net_name;
  int min_width = -1, min_height = -1;
  std::vector<unsigned long> icon_head;
};

// The facts of the top-level window whose _NET_WM_NAME is the title, if there is one.
std::optional<XWindowFacts> find_window_titled(const std::string& title);

// The _NET_WM_NAME and WM_NAME of every top-level window, for failure messages.
std::string describe_top_level_windows();

}  // namespace framewell_desktop::browser_test
