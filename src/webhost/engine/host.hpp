// What the engine needs of the application whose pages it shows: the files of the host's own
// origin, the check and the answers of the pages' calls, and the names its windows carry. The
// application gives them as functions (webhost/engine_host.hpp makes them from its configuration).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webhost/json.hpp"

namespace framewell_desktop::webhost::engine {

// The application's names for the window system (X11 WM_CLASS: instance name, class name), by
// which taskbars group and name windows; empty names leave the browser's own.
struct WindowClass {
  std::string instance, name;
};

struct EngineHost {
  // The bytes served at `path` of the host's own origin ("/index.html"), or nothing. Unset: none.
  std::function<std::optional<std::vector<std::uint8_t>>(std::string_view path)> asset;
  // Whether the page in the window may call `command`; `local_content` is true for a page of the
  // host's own origin. The error is the text the page receives.
  std::function<std::expected<void, std::string>(std::string_view command, std::string_view window_label,
                                                 bool local_content)>
      permit;
  // The answer to a permitted command, or the error text the page receives.
  std::function<std::expected<json::Value, std::string>(std::string_view command)> answer;
  // Asked each time a window opens.
  std::function<WindowClass()> window_class;
};

}  // namespace framewell_desktop::webhost::engine
