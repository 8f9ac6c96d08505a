// The application: building it over an engine, run events and their delivery, the main loop, windows.
#include <cstdio>
#include <cstdlib>

#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/path.hpp"
#include "os/signals.hpp"
#include "webhost/app_core.hpp"
#include "webhost/engine/platform.hpp"
#include "webhost/engine/switches.hpp"
#include "webhost/engine_host.hpp"
#include "webhost/engine_env.hpp"

namespace framewell_desktop::webhost {

// Kinds with no case of their own, Engine among them, give their detail text unchanged; for
// WindowLabelTaken and InvalidUrl the detail is the label or URL.
std::string describe_framework_error(const FrameworkError& error) {
  switch (error.kind) {
    case FrameworkError::Kind::UnknownPath: return "unknown path";
    case FrameworkError::Kind::WindowLabelTaken: return "a window with label `" + error.detail + "` already exists";
    case FrameworkError::Kind::InvalidUrl: return "invalid url: " + error.detail;
    case FrameworkError::Kind::NoDisplay: return "no display available: " + error.detail;
    case FrameworkError::Kind::EngineStart: return "failed to start the browser engine: " + error.detail;
    default: return error.detail;
  }
}

// Three cases queue instead of delivering. Exit is queued because only run's loop acts on it. An
// event raised during a delivery is queued so the handler is never re-entered. An event raised
// before run installs a handler, such as Ready during build_app, is queued too. The loop delivers
// queued events in order.
void AppCore::raise(AppRunEvent event) {
  if (event.kind == RunEventKind::Exit || delivering_ || !handler_) {
    queue_.push_back(std::move(event));
    return;
  }
  deliver(std::move(event));
}

// The first Ready prepares the assets and runs the setup hook before the handler sees it. A failed
// setup ends the program through fatal_error. delivering_ covers both, so whatever they raise is
// queued.
void AppCore::deliver(AppRunEvent event) {
  delivering_ = true;
  const RunEventKind kind = event.kind;
  if (kind == RunEventKind::Ready && !setup_done_) {
    setup_done_ = true;
    if (context.assets) context.assets->asset_prepare();
    if (builder.setup) {
      App app(shared_from_this());
      auto result = builder.setup(app);
      if (!result) fatal_error(result.error());
    }
  }
  if (handler_) handler_(AppHandle(shared_from_this()), std::move(event));
  // The handler has no way to refuse the request in this host, so Exit always follows it.
  if (kind == RunEventKind::ExitRequested) queue_.push_back(AppRunEvent{RunEventKind::Exit, {}});
  delivering_ = false;
}

// Each pass first turns a pending quit request into ExitRequested, then delivers one queued event.
// Only when the queue is empty does it pump the engine and deliver MainEventsCleared. The Exit
// taken from the queue is not delivered; it only ends the loop.
void AppCore::run(RunEventHandler handler) {
  handler_ = std::move(handler);
  // A session that asks the program to quit (logout, a service manager's stop, Ctrl+C) is
  // treated as the close of the last window: without this the process would end at once and
  // leave whatever the handler ends at Exit running.
  if (auto watched = os::watch_quit_requests(); !watched) {
    std::fprintf(stderr, "requests to quit will end the program at once: %s\n", watched.error().c_str());
    std::fflush(stderr);
  }
  while (true) {
    if (os::take_quit_request()) request_exit();
    if (!queue_.empty()) {
      AppRunEvent event = std::move(queue_.front());
      queue_.pop_front();
      if (event.kind == RunEventKind::Exit) break;
      deliver(std::move(event));
      continue;
    }
    if (engine) engine->do_message_loop_work();
    deliver(AppRunEvent{RunEventKind::MainEventsCleared, {}});
  }
  // The handler's Exit work (ending the sidecars) comes after the engine is gone.
  if (engine) engine->shutdown();
  // The handler gets Exit only here, once the engine has shut down. The handler is dropped before
  // the engine is released.
  deliver(AppRunEvent{RunEventKind::Exit, {}});
  handler_ = nullptr;
  engine.reset();
  // A stored engine failure ends the program only now, after the handler's Exit work has run.
  if (failure_) fatal_error(*failure_);
}

void AppCore::engine_ready() {
  // Only the first ready notice raises Ready; ready_seen_ also tells engine_ended and
  // engine_failed whether the engine ever became ready.
  if (ready_seen_) return;
  ready_seen_ = true;
  raise(AppRunEvent{RunEventKind::Ready, {}});
}

void AppCore::after_window_gone() {
  // Example: with "main" and "about" open, closing "about" does nothing more; closing "main"
  // afterwards leaves none and requests exit.
  if (windows.empty()) request_exit();
}

void AppCore::request_exit() {
  // Ensures ExitRequested is raised only once, even when the last window closing and a session
  // quit both arrive.
  if (exit_requested_) return;
  exit_requested_ = true;
  raise(AppRunEvent{RunEventKind::ExitRequested, {}});
}

void AppCore::engine_window_closed(const std::string& label) {
  // A label not in the set, such as one already reported by windows_gone, is ignored, so no window
  // is reported closed twice.
  if (windows.erase(label) == 0) return;
  raise(AppRunEvent{RunEventKind::WindowEvent, label});
  after_window_gone();
}

void AppCore::engine_ended(const std::string& reason, bool expected) {
  // Only the first end counts, and an end before Ready is fatal at once. Later, an unexpected end
  // is logged, and the windows are reported closed, which leads on to ExitRequested and Exit.
  if (engine_gone_) return;
  engine_gone_ = true;
  if (!ready_seen_) fatal_error("the browser engine ended before it was ready: " + reason);
  if (!expected) {
    std::fprintf(stderr, "the browser engine ended: %s\n", reason.c_str());
    std::fflush(stderr);
  }
  windows_gone();
}

// The end goes the ordinary way, so that what the handler ends at Exit (the sidecars) is ended;
// the program then fails with the reason.
void AppCore::engine_failed(const std::string& reason) {
  // Shares engine_gone_ with engine_ended, so whichever arrives first decides what happens.
  if (engine_gone_) return;
  engine_gone_ = true;
  if (!ready_seen_) fatal_error(reason);
  failure_ = reason;
  windows_gone();
}

void AppCore::windows_gone() {
  // The set is cleared after the move because a moved-from set is only valid, not surely empty.
  // after_window_gone then requests exit even when no window was open.
  const std::set<std::string> open = std::move(windows);
  windows.clear();
  for (const auto& label : open) raise(AppRunEvent{RunEventKind::WindowEvent, label});
  after_window_gone();
}

std::expected<App, FrameworkError> build_app_with(AppBuilder builder, GeneratedContext context,
                                                  const EngineFactory& make_engine) {
  // The core owns the engine before start is called with the core as its listener. If making or
  // starting fails, the error is returned and no App is made.
  auto core = std::make_shared<AppCore>(std::move(builder), std::move(context));
  auto made = make_engine(*core);
  if (!made) return std::unexpected(made.error());
  core->engine = std::move(*made);
  if (auto started = core->engine->start(*core); !started) return std::unexpected(started.error());
  return App(core);
}

namespace {

std::expected<std::unique_ptr<engine::Engine>, FrameworkError> make_browser_engine(AppCore& core) {
  // Example: a local data folder D gives the cache D/cef and the log file D/cef/cef.log; the
  // builder's switch groups precede the host's own switches.
  auto local = resolve_app_local_data_dir(AppHandle(core.shared_from_this()));
  if (!local) return std::unexpected(local.error());
  const os::Path cache = os::path_join(*local, "cef");
  if (auto made = os::create_dir_all(cache); !made)
    return std::unexpected(FrameworkError{FrameworkError::Kind::EngineStart,
                                          "cannot create the cache folder " + os::to_utf8_lossy(cache) + ": " +
                                              made.error()});
  engine::HostSwitchInputs inputs;
  inputs.remote_debugging_port = os::env_var(remote_debugging_port_variable);
  inputs.user_data_dir = os::to_utf8_lossy(cache);
  inputs.log_file = os::to_utf8_lossy(os::path_join(cache, "cef.log"));
  std::vector<std::string> arguments = engine::switch_group_arguments(core.builder.switch_groups);
  for (auto& s : engine::host_switches(inputs)) arguments.push_back(std::move(s));
  return engine::make_chromium_engine(engine_host(core.context), std::move(arguments), cache);
}

// Only the scheme's shape is checked: a letter, then letters, digits, '+', '-' or '.' up to the
// first colon, and no space or control byte anywhere. "about:blank" passes; ":x", "1a:x" and "a
// b:x" fail. Bytes of 0x80 and up pass because they compare unsigned.
bool plausible_absolute_url(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!alpha(url[0])) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = url[i];
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  for (const char c : url)
    if (static_cast<unsigned char>(c) <= 0x20) return false;
  return true;
}

}  // namespace

bool is_engine_subprocess() {
  // The first argument, the program itself, is skipped; any later one starting with "--type="
  // marks a subprocess.
  const auto args = engine::process_arguments();
  for (std::size_t i = 1; i < args.size(); ++i)
    if (args[i].starts_with("--type=")) return true;
  return false;
}

std::expected<App, FrameworkError> build_app(AppBuilder builder, GeneratedContext context) {
  if (is_engine_subprocess()) {
    // The browser is a program of its own and starts its subprocesses from its own binary, so a
    // subprocess of ours has no engine work to do: its work "returns" zero and it ends here.
    std::exit(0);
  }
  return build_app_with(std::move(builder), std::move(context), make_browser_engine);
}

void run_app(App app, RunEventHandler handler) {
  // The caller's App is emptied, so for the rest of the run the core is held through this local
  // pointer and the handles made from it.
  std::shared_ptr<AppCore> core = app.share();
  app = App(nullptr);
  core->run(std::move(handler));
}

std::expected<WindowHandle, FrameworkError> create_webview_window(const AppHandle& app, WindowRequest request) {
  AppCore& core = app.core();
  if (!core.engine) return std::unexpected(FrameworkError{FrameworkError::Kind::Engine, "the browser engine is not running"});
  if (core.windows.contains(request.label))
    return std::unexpected(FrameworkError{FrameworkError::Kind::WindowLabelTaken, request.label});
  if (!plausible_absolute_url(request.url))
    return std::unexpected(FrameworkError{FrameworkError::Kind::InvalidUrl, request.url});
  engine::WindowSpec spec;
  spec.label = request.label;
  spec.url = request.url;
  spec.title = request.title;
  for (auto& script : request.init_scripts) spec.init_scripts.push_back(std::move(script.text));
  spec.inner_width = request.inner_width;
  spec.inner_height = request.inner_height;
  spec.min_inner_width = request.min_inner_width;
  spec.min_inner_height = request.min_inner_height;
  const IconImage& icon = core.context.default_window_icon;
  // The icon is passed only if its byte count matches its size. std::size_t{4} comes first so the
  // product is taken in size_t, not 32 bits. Example: 16 by 16 needs exactly 1024 bytes; any other
  // count opens the window without an icon.
  if (icon.width > 0 && icon.height > 0 && icon.rgba.size() == std::size_t{4} * icon.width * icon.height) {
    spec.icon_rgba.assign(icon.rgba.begin(), icon.rgba.end());
    spec.icon_width = icon.width;
    spec.icon_height = icon.height;
  }
  // The label is taken before the engine opens the window and released if opening fails, so a
  // failed open leaves the label free.
  core.windows.insert(spec.label);
  if (auto opened = core.engine->open_window(spec); !opened) {
    core.windows.erase(spec.label);
    return std::unexpected(opened.error());
  }
  return WindowHandle{spec.label};
}

}  // namespace framewell_desktop::webhost
