// The engine as a Chromium browser process driven over its DevTools pipe: it starts the browser
// and wires the protocol connection to the windows, the asset server and the page channel.
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "os/path.hpp"
#include "webhost/engine/asset_server.hpp"
#include "webhost/engine/browser_windows.hpp"
#include "webhost/engine/devtools_connection.hpp"
#include "webhost/engine/engine.hpp"
#include "webhost/engine/host.hpp"
#include "webhost/engine/page_channel.hpp"
#include "webhost/engine/platform.hpp"
#include "webhost/json.hpp"

namespace framewell_desktop::webhost::engine {
namespace {

using json::Value;
using Clock = std::chrono::steady_clock;

// Every permission that a page could otherwise ask the user for.
const char* const granted_permissions[] = {
    "audioCapture", "videoCapture", "notifications", "geolocation", "clipboardReadWrite", "clipboardSanitizedWrite",
    "midi", "midiSysex", "sensors", "displayCapture", "durableStorage", "backgroundSync", "idleDetection",
    "wakeLockScreen", "wakeLockSystem", "localFonts", "windowManagement", "storageAccess", "speakerSelection",
    "keyboardLock", "pointerLock", "localNetworkAccess", "localNetwork", "loopbackNetwork", "automaticFullscreen",
    "capturedSurfaceControl", "cameraPanTiltZoom", "nfc", "periodicBackgroundSync", "ar", "vr", "topLevelStorageAccess"};

// The engine is the connection's receiver itself. It routes protocol events to the windows, the
// asset server and the page channel, and it tells the listener of readiness, closed windows and
// the end.
class ChromiumEngine final : public Engine, private ProtocolReceiver {
 public:
  ChromiumEngine(EngineHost host, std::vector<std::string> arguments, os::Path user_data_dir, EnginePlatform platform,
                 int first_answer_limit_ms)
      : host_(std::move(host)),
        arguments_(std::move(arguments)),
        platform_(std::move(platform)),
        first_answer_limit_ms_(first_answer_limit_ms),
        windows_(connection_, host_, platform_, std::move(user_data_dir),
                 [this](const std::string& label) {
                   // The listener is null until start(), so a window closed before then is
                   // reported to no one.
                   if (listener_) listener_->engine_window_closed(label);
                 }) {}

  // shutdown() may run again here. With ended_ already set, it does not close the connection a
  // second time and only repeats the releases.
  ~ChromiumEngine() override { shutdown(); }

  // The window system comes first, so a missing display fails as NoDisplay before any browser
  // starts. The browser itself is started with its protocol pipe, unlike the window openers.
  std::expected<void, FrameworkError> start(EngineListener& listener) override {
    listener_ = &listener;
    auto window_system = platform_.open_window_system();
    if (!window_system) return std::unexpected(FrameworkError{FrameworkError::Kind::NoDisplay, window_system.error()});
    windows_.set_decorator(std::move(*window_system));
    auto program = platform_.find_browser();
    if (!program) return std::unexpected(FrameworkError{FrameworkError::Kind::EngineStart, program.error()});
    windows_.set_browser_program(*program);
    auto browser = platform_.launch_browser(*program, arguments_, true);
    if (!browser) return std::unexpected(FrameworkError{FrameworkError::Kind::EngineStart, browser.error()});
    connection_.open(std::move(*browser));
    browser_text_ = os::to_utf8_lossy(*program);
    // The deadline counts from the launch; do_message_loop_work() abandons a browser that has
    // answered nothing by then.
    first_answer_by_ = Clock::now() + std::chrono::milliseconds(first_answer_limit_ms_);
    // The first answer, whichever command it belongs to, tells that the browser is up.
    connection_.send("Browser.getVersion", Value(json::Object{}), {});
    // Like Browser.getVersion, these commands are sent without waiting. Their answers are not
    // wanted and the connection drops them, but the first to arrive still marks the browser as
    // answered.
    json::Array permissions;
    for (const char* p : granted_permissions) permissions.emplace_back(p);
    connection_.send("Browser.grantPermissions", Value(json::Object{{"permissions", Value(std::move(permissions))}}),
                     {});
    // Without target discovery no Target.targetCreated events arrive, and every window's
    // create_target() would wait out its timeout.
    connection_.send("Target.setDiscoverTargets", Value(json::Object{{"discover", true}}), {});
    return {};
  }

  void do_message_loop_work() override {
    if (ended_) return;
    connection_.pump(idle_wait_ms);
    // The pump may have handed on the connection's end, which sets ended_, so nothing below runs
    // on an ended engine.
    if (ended_) return;
    // A browser stuck before its first answer (on its profile, or a wedged GPU process) never
    // gives one, and nothing else would end the wait.
    if (!connection_.answered() && Clock::now() >= first_answer_by_) {
      // The browser is killed without being asked, and the end is reported through
      // protocol_ended(). With a limit of 20000 ms the reason reads "... did not answer within 20
      // s of its start".
      connection_.abandon("the browser " + browser_text_ + " did not answer within " + seconds_text() +
                          " of its start");
      return;
    }
    windows_.pump();
    // A lost window system ends the engine as a failure even while the browser still answers.
    if (auto lost = windows_.window_system_lost()) end_for_lost_window_system(*lost);
  }

  std::expected<void, FrameworkError> open_window(const WindowSpec& spec) override {
    std::expected<void, std::string> opened =
        ended_ ? std::unexpected(std::string("the browser engine has ended")) : windows_.open(spec);
    if (opened) return {};
    // A failed open leaves its record behind. Forgetting it here drops the label's map entries and
    // the decorator's hold with it.
    windows_.forget(spec.label);
    return std::unexpected(FrameworkError{FrameworkError::Kind::Engine, std::move(opened.error())});
  }

  void shutdown() override {
    // shutting_down_ is set before closing, so an end that close() reaches through a failed write
    // is not reported to the listener.
    if (!ended_ && !connection_.ended()) {
      shutting_down_ = true;
      connection_.close();
    }
    ended_ = true;
    // The window openers are ended before the browser's process object and the decorator are let
    // go.
    windows_.end_openers();
    connection_.release();
    windows_.drop_decorator();
  }

 private:
  void protocol_first_answer() override {
    if (listener_) listener_->engine_ready();
  }

  void protocol_event(const std::string& method, const Value& params,
                      const std::optional<std::string>& session) override {
    // Target events carry no window session and are matched by target or session id. Every other
    // event must come on the session of a known window or it is dropped.
    if (method == "Target.targetCreated") {
      windows_.target_created(params);
    } else if (method == "Target.targetDestroyed") {
      windows_.target_destroyed(params);
    } else if (method == "Target.detachedFromTarget") {
      windows_.detached(params);
    } else if (WindowRecord* w = windows_.of_session(session)) {
      if (method == "Fetch.requestPaused") {
        assets_.request_paused(w->session_id, params);
      } else if (method == "Runtime.bindingCalled") {
        // Only the channel's own binding is handed on; calls to any other binding name are
        // ignored.
        if (params.string_at("name") == channel_binding) channel_.binding_called(*w, params);
      } else {
        windows_.page_event(*w, method, params);
      }
    }
  }

  void protocol_ended(const std::string& reason) override {
    ended_ = true;
    // An end is expected when shutdown asked for it, or when windows were closed until none was
    // left. For example, one window closed in the browser leaves any_closed() true and count() at
    // 0.
    const bool expected = shutting_down_ || (windows_.any_closed() && windows_.count() == 0);
    // The browser ends when its display goes away, often before the loss shows on our own
    // connection: then the loss is what ended it.
    const auto lost = shutting_down_ ? std::nullopt : windows_.window_system_lost();
    windows_.forget_all();
    // An end during shutdown is reported to no one.
    if (!listener_ || shutting_down_) return;
    if (lost)
      listener_->engine_failed(*lost);
    else
      listener_->engine_ended(reason, expected);
  }

  // Without its window system the browser cannot show anything: it is closed, and the end is a
  // failure.
  void end_for_lost_window_system(const std::string& why) {
    // Set first, so protocol_ended() stays silent if close() ends the connection through a failed
    // write; only engine_failed is reported.
    shutting_down_ = true;
    connection_.close();
    ended_ = true;
    windows_.forget_all();
    if (listener_) listener_->engine_failed(why);
  }

  std::string seconds_text() const {
    const int ms = first_answer_limit_ms_;
    // Whole seconds print as seconds: 20000 gives "20 s", and 2500 gives "2500 ms".
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  }

  EngineHost host_;
  std::vector<std::string> arguments_;
  EnginePlatform platform_;
  int first_answer_limit_ms_;
  EngineListener* listener_ = nullptr;
  bool ended_ = false, shutting_down_ = false;
  std::string browser_text_;
  Clock::time_point first_answer_by_;

  // Declared before windows_, assets_ and channel_, which take references to it, so it is
  // constructed before them and destroyed after them.
  DevToolsConnection connection_{*this};
  BrowserWindows windows_;
  AssetServer assets_{connection_, host_};
  PageChannel channel_{connection_, host_};
};

}  // namespace

// Binds the platform's own window system, browser search and launch into the table the engine
// calls through; another table can be passed to the five-argument make_chromium_engine().
EnginePlatform native_engine_platform() {
  return EnginePlatform{
      .open_window_system = [] { return open_window_system(); },
      .find_browser = [] { return find_browser(); },
      .launch_browser = [](const os::Path& program, const std::vector<std::string>& arguments,
                           bool with_pipe) { return launch_browser(program, arguments, with_pipe); },
  };
}

std::unique_ptr<Engine> make_chromium_engine(EngineHost host, std::vector<std::string> arguments,
                                             os::Path user_data_dir, EnginePlatform platform,
                                             int first_answer_limit_ms) {
  return std::make_unique<ChromiumEngine>(std::move(host), std::move(arguments), std::move(user_data_dir),
                                          std::move(platform), first_answer_limit_ms);
}

std::unique_ptr<Engine> make_chromium_engine(EngineHost host, std::vector<std::string> arguments,
                                             os::Path user_data_dir) {
  return make_chromium_engine(std::move(host), std::move(arguments), std::move(user_data_dir),
                              native_engine_platform());
}

}  // namespace framewell_desktop::webhost::engine
