// The engine behind the window host: the browser that renders windows, seen through a small interface.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "os/native.hpp"
#include "webhost/engine/host.hpp"
#include "webhost/framework_error.hpp"

namespace framewell_desktop::webhost::engine {

// What the engine reports to the host. Called on the main thread, from inside the engine's own
// calls (start, do_message_loop_work, open_window).
class EngineListener {
 public:
  virtual ~EngineListener() = default;
  // The engine answered for the first time: its context is initialised.
  virtual void engine_ready() = 0;
  virtual void engine_window_closed(const std::string& label) = 0;
  // The engine is gone (its process ended or its connection closed); its windows are gone too.
  // `expected` is false when nothing asked it to end.
  virtual void engine_ended(const std::string& reason, bool expected) = 0;
  // The engine cannot go on (its window system is gone): it has ended its browser, its windows are
  // gone, and the program should end in its orderly way, with a failure. `reason` is one line.
  virtual void engine_failed(const std::string& reason) = 0;
};

struct WindowSpec {
  std::string label;
  std::string url;
  std::string title;
  std::vector<std::string> init_scripts;  // run in order in the main frame after each 2xx load
  double inner_width = 800, inner_height = 600;
  std::optional<double> min_inner_width, min_inner_height;
  // The window's icon: straight-alpha RGBA rows, top to bottom; empty for none.
  std::vector<std::uint8_t> icon_rgba;
  std::uint32_t icon_width = 0, icon_height = 0;
};

class Engine {
 public:
  virtual ~Engine() = default;
  // Starts the engine; Ready follows later through the listener.
  virtual std::expected<void, FrameworkError> start(EngineListener& listener) = 0;
  // One turn of the engine's work; may wait a few milliseconds when there is nothing to do.
  virtual void do_message_loop_work() = 0;
  virtual std::expected<void, FrameworkError> open_window(const WindowSpec& spec) = 0;
  // Ends the engine and waits for it; nothing is reported through the listener afterwards.
  virtual void shutdown() = 0;
};

// The origin of the pages that the host serves itself from the embedded assets.
inline constexpr const char* host_origin = "http://orvik.localhost";
// The name of the page-to-native channel's binding in every page.
inline constexpr const char* channel_binding = "__orvik_ipc";

// The browser process over the DevTools pipe, for this platform, showing the host's pages.
std::unique_ptr<Engine> make_chromium_engine(EngineHost host, std::vector<std::string> arguments,
                                             os::Path user_data_dir);

}  // namespace framewell_desktop::webhost::engine
