// What the engine needs of the operating system: the browser process and its pipe, the browser's
// location, the process's own arguments, and the window system's hold on title, icon and size.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/native.hpp"

namespace framewell_desktop::webhost {
struct GeneratedContext;
}

namespace framewell_desktop::webhost::engine {

class Engine;
struct EngineHost;

// A started browser, optionally with its protocol pipe (commands in, answers and events out).
class BrowserProcess {
 public:
  virtual ~BrowserProcess() = default;
  // Writes all bytes to the browser's command pipe.
  virtual std::expected<void, std::string> send(std::string_view bytes) = 0;
  enum class Read { Data, Nothing, Closed };
  // Appends what the browser has written; waits up to wait_ms when nothing is there yet.
  virtual Read receive(std::string& buffer, int wait_ms) = 0;
  // Closes our ends of the pipe, which tells the browser to end.
  virtual void close_pipe() = 0;
  // True once the process has ended (reaped), waiting up to timeout_ms for it.
  virtual bool wait_exit(int timeout_ms) = 0;
  virtual void kill() = 0;
  virtual std::int64_t pid() const = 0;
};

// Starts the program with the arguments (through os::launch_process: the same program lookup
// and, on Windows, the same command-line quoting as every child). with_pipe hands it the
// protocol pipe and the shell's own output and error; without it, its output goes to the null
// device. The browser keeps the shell's standard input either way.
std::expected<std::unique_ptr<BrowserProcess>, std::string> launch_browser(const os::Path& program,
                                                                           const std::vector<std::string>& arguments,
                                                                           bool with_pipe);

// The variable that names the browser program to use instead of the system's.
inline constexpr std::string_view browser_override_variable = "ORVIK_WEBHOST_BROWSER";
std::expected<os::Path, std::string> find_browser();

// This process's command-line arguments as UTF-8 text (ill-formed parts replaced).
std::vector<std::string> process_arguments();

struct Decoration {
  std::string title;
  std::vector<std::uint8_t> icon_rgba;  // straight alpha
  std::uint32_t icon_width = 0, icon_height = 0;
  std::optional<std::pair<int, int>> min_size;  // in window-system pixels, whole window
  // The application's class for the window system (X11 WM_CLASS: instance name, class name), by
  // which taskbars group and name windows; empty names leave the browser's own.
  std::string class_instance, class_name;
};

// Holds title, icon and minimum size on the browser's native windows, putting them back when the
// browser changes them.
class WindowDecorator {
 public:
  virtual ~WindowDecorator() = default;
  // Looks for the browser's window that carries `token` (in its class or title), from now on in
  // every pump.
  virtual void track(const std::string& label, const std::string& token, Decoration decoration) = 0;
  virtual void untrack(const std::string& label) = 0;
  virtual bool found(const std::string& label) const = 0;
  // The native window's size in pixels, once found.
  virtual std::optional<std::pair<int, int>> window_size(const std::string& label) = 0;
  virtual void set_min_size(const std::string& label, std::pair<int, int> size) = 0;
  virtual void pump() = 0;
  // Why the window system is gone (an X server that ended, say), looking once more; nothing while
  // it is there. A window system that cannot go away while the program runs never reports it.
  virtual std::optional<std::string> lost() { return std::nullopt; }
};

// Connects to the window system; the error says why windows cannot be shown. The decorator is
// null where the platform needs no such hold.
std::expected<std::unique_ptr<WindowDecorator>, std::string> open_window_system();

// The parts of the platform that the engine calls, so that tests and the fuzz target can drive
// the engine over a browser and a window system of their own.
struct EnginePlatform {
  std::function<std::expected<std::unique_ptr<WindowDecorator>, std::string>()> open_window_system;
  std::function<std::expected<os::Path, std::string>()> find_browser;
  std::function<std::expected<std::unique_ptr<BrowserProcess>, std::string>(
      const os::Path& program, const std::vector<std::string>& arguments, bool with_pipe)>
      launch_browser;
};
// This platform's own functions, which make_chromium_engine uses.
EnginePlatform native_engine_platform();

// How long the started browser has to answer for the first time before the engine gives up on it
// and ends it. It answers in 0.2-0.4 s here; the limit leaves room for a cold start on a loaded
// machine many times slower, and a browser stuck on its profile or a wedged GPU process never
// answers at all.
inline constexpr int browser_first_answer_limit_ms = 30000;

std::unique_ptr<Engine> make_chromium_engine(EngineHost host, std::vector<std::string> arguments,
                                             os::Path user_data_dir, EnginePlatform platform,
                                             int first_answer_limit_ms = browser_first_answer_limit_ms);
// Over the application's configuration (the host that webhost/engine_host.hpp makes of it).
std::unique_ptr<Engine> make_chromium_engine(const GeneratedContext& context, std::vector<std::string> arguments,
                                             os::Path user_data_dir, EnginePlatform platform,
                                             int first_answer_limit_ms = browser_first_answer_limit_ms);

}  // namespace framewell_desktop::webhost::engine
