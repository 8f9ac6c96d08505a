// The engine as a Chromium browser process driven over its DevTools pipe: start, windows, load
// scripts, the host's own origin served from memory, and the page-to-native channel.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <set>

#include "os/path.hpp"
#include "webhost/acl.hpp"
#include "webhost/app_core.hpp"
#include "webhost/engine/engine.hpp"
#include "webhost/engine/message_framing.hpp"
#include "webhost/engine/platform.hpp"
#include "webhost/engine/window_hold.hpp"
#include "webhost/json.hpp"

namespace framewell_desktop::webhost::engine {
namespace {

using Clock = std::chrono::steady_clock;
using json::Value;

// How long the pump waits for the browser when there is nothing to do: short enough not to be
// noticed, long enough to keep an idle shell off the processor.
constexpr int idle_wait_ms = 10;
constexpr int answer_timeout_ms = 15000;
constexpr int window_open_timeout_ms = 20000;
constexpr int native_window_timeout_ms = 5000;
// A message that grows beyond this without its terminator means the stream is broken.
constexpr std::size_t max_message_bytes = std::size_t{256} << 20;

std::string base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], table[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = bytes[i] << 16;
    out += {table[v >> 18], table[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], '='};
  }
  return out;
}

std::string content_type(std::string_view path) {
  const auto dot = path.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? "" : path.substr(dot + 1);
  if (ext == "html" || ext == "htm") return "text/html; charset=utf-8";
  if (ext == "js" || ext == "mjs") return "text/javascript; charset=utf-8";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "json") return "application/json";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "png") return "image/png";
  if (ext == "ico") return "image/x-icon";
  if (ext == "wasm") return "application/wasm";
  return "application/octet-stream";
}

std::string semver_text(const SemVer& v) {
  std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  for (std::size_t i = 0; i < v.pre_release.size(); ++i) out += (i ? "." : "-") + v.pre_release[i];
  for (std::size_t i = 0; i < v.build.size(); ++i) out += (i ? "." : "+") + v.build[i];
  return out;
}

// Every permission that a page could otherwise ask the user for.
const char* const granted_permissions[] = {
    "audioCapture", "videoCapture", "notifications", "geolocation", "clipboardReadWrite", "clipboardSanitizedWrite",
    "midi", "midiSysex", "sensors", "displayCapture", "durableStorage", "backgroundSync", "idleDetection",
    "wakeLockScreen", "wakeLockSystem", "localFonts", "windowManagement", "storageAccess", "speakerSelection",
    "keyboardLock", "pointerLock", "localNetworkAccess", "localNetwork", "loopbackNetwork", "automaticFullscreen",
    "capturedSurfaceControl", "cameraPanTiltZoom", "nfc", "periodicBackgroundSync", "ar", "vr", "topLevelStorageAccess"};

class ChromiumEngine final : public Engine {
 public:
  ChromiumEngine(const GeneratedContext& context, std::vector<std::string> arguments, os::Path user_data_dir,
                 EnginePlatform platform)
      : context_(context),
        arguments_(std::move(arguments)),
        user_data_dir_(std::move(user_data_dir)),
        platform_(std::move(platform)) {}

  ~ChromiumEngine() override { shutdown(); }

  std::expected<void, FrameworkError> start(EngineListener& listener) override {
    listener_ = &listener;
    auto window_system = platform_.open_window_system();
    if (!window_system) return std::unexpected(FrameworkError{FrameworkError::Kind::NoDisplay, window_system.error()});
    decorator_ = std::move(*window_system);
    auto program = platform_.find_browser();
    if (!program) return std::unexpected(FrameworkError{FrameworkError::Kind::EngineStart, program.error()});
    program_ = *program;
    auto browser = platform_.launch_browser(program_, arguments_, true);
    if (!browser) return std::unexpected(FrameworkError{FrameworkError::Kind::EngineStart, browser.error()});
    browser_ = std::move(*browser);
    // The first answer, whichever command it belongs to, tells that the browser is up.
    send("Browser.getVersion", Value(json::Object{}), {});
    json::Array permissions;
    for (const char* p : granted_permissions) permissions.emplace_back(p);
    send("Browser.grantPermissions", Value(json::Object{{"permissions", Value(std::move(permissions))}}), {});
    send("Target.setDiscoverTargets", Value(json::Object{{"discover", true}}), {});
    return {};
  }

  void do_message_loop_work() override {
    if (ended_) return;
    if (incoming_.empty()) read_once(idle_wait_ms);
    dispatch_all();
    for (auto it = helpers_.begin(); it != helpers_.end();)
      it = (*it)->wait_exit(0) ? helpers_.erase(it) : it + 1;
    if (decorator_) decorator_->pump();
  }

  std::expected<void, FrameworkError> open_window(const WindowSpec& spec) override {
    auto fail = [&](std::string text) {
      forget_window(spec.label);
      return std::unexpected(FrameworkError{FrameworkError::Kind::Engine, std::move(text)});
    };
    if (ended_) return fail("the browser engine has ended");
    // Letters and digits only: the browser keeps them unchanged in the native window's class.
    const std::string token = "orvikwindow" + std::to_string(++window_serial_) + "x" + std::to_string(browser_->pid());
    const std::string placeholder = "data:text/html,<title>" + token + "</title>";
    Window& w = windows_[spec.label];
    w = Window{};
    w.label = spec.label;
    w.spec = spec;

    // Only a window opened by --app is app-style; a second start of the browser over the same
    // profile hands the window to the running browser.
    auto helper = platform_.launch_browser(
        program_, {"--user-data-dir=" + os::to_utf8_lossy(user_data_dir_), "--no-sandbox", "--test-type",
                   "--app=" + placeholder},
        false);
    if (!helper) return fail("cannot open the window: " + helper.error());
    helpers_.push_back(std::move(*helper));

    const auto deadline = Clock::now() + std::chrono::milliseconds(window_open_timeout_ms);
    while (!created_targets_.contains(placeholder)) {
      if (ended_) return fail("the browser engine ended while the window opened");
      if (Clock::now() >= deadline) return fail("the browser did not open the window in time");
      step(idle_wait_ms);
    }
    const std::string target_id = created_targets_[placeholder];
    created_targets_.erase(placeholder);

    auto attached = call("Target.attachToTarget", Value(json::Object{{"targetId", target_id}, {"flatten", true}}), {});
    if (!attached) return fail(attached.error());
    auto session = attached->string_at("sessionId");
    if (!session) return fail("the browser gave no session for the window");
    {
      Window& win = windows_[spec.label];
      win.target_id = target_id;
      win.session_id = *session;
      win.main_frame_id = target_id;
    }
    label_by_session_[*session] = spec.label;
    label_by_target_[target_id] = spec.label;

    const Value no_params(json::Object{});
    json::Array patterns;
    patterns.emplace_back(json::Object{{"urlPattern", std::string(host_origin) + "/*"}});
    const std::pair<const char*, Value> setup[] = {
        {"Runtime.enable", no_params},
        {"Page.enable", no_params},
        {"Page.setLifecycleEventsEnabled", Value(json::Object{{"enabled", true}})},
        {"Network.enable", no_params},
        {"Fetch.enable", Value(json::Object{{"patterns", Value(std::move(patterns))}})},
        {"Runtime.addBinding", Value(json::Object{{"name", channel_binding}})},
    };
    for (const auto& [method, params] : setup)
      if (auto r = call(method, params, *session); !r) return fail(std::string(method) + ": " + r.error());
    if (auto tree = call("Page.getFrameTree", no_params, *session); tree) {
      if (const Value* ft = tree->find("frameTree"); ft != nullptr)
        if (const Value* frame = ft->find("frame"); frame != nullptr)
          if (auto id = frame->string_at("id"); id && windows_.contains(spec.label)) windows_[spec.label].main_frame_id = *id;
    }

    auto bounds = call("Browser.getWindowForTarget", Value(json::Object{{"targetId", target_id}}), {});
    if (!bounds) return fail(bounds.error());
    const auto window_id = bounds->integer_at("windowId");
    if (!window_id) return fail("the browser gave no window for the target");
    if (auto sized = call("Browser.setContentsSize",
                          Value(json::Object{{"windowId", *window_id},
                                             {"width", static_cast<std::int64_t>(std::lround(spec.inner_width))},
                                             {"height", static_cast<std::int64_t>(std::lround(spec.inner_height))}}),
                          {});
        !sized)
      return fail("cannot size the window: " + sized.error());

    if (decorator_) {
      Decoration deco;
      deco.title = spec.title;
      deco.icon_rgba = spec.icon_rgba;
      deco.icon_width = spec.icon_width;
      deco.icon_height = spec.icon_height;
      deco.class_instance = context_.config.identifier;
      deco.class_name = context_.package_info.name;
      decorator_->track(spec.label, token, std::move(deco));
      const auto found_by = Clock::now() + std::chrono::milliseconds(native_window_timeout_ms);
      while (!decorator_->found(spec.label) && Clock::now() < found_by && !ended_ && windows_.contains(spec.label)) {
        step(idle_wait_ms);
        decorator_->pump();
      }
      if (spec.min_inner_width && spec.min_inner_height && decorator_->found(spec.label)) apply_min_size(spec, *session);
    }
    if (ended_ || !windows_.contains(spec.label)) return fail("the window closed while it opened");

    windows_[spec.label].navigated = true;
    windows_[spec.label].status_by_loader.clear();
    // The answer comes only once the address has answered; a slow or failing server is the
    // page's business (the browser shows its own error page), not a failure to open the window.
    if (!send("Page.navigate", Value(json::Object{{"url", spec.url}}), *session))
      return fail("the browser engine ended while the window opened");
    return {};
  }

  void shutdown() override {
    if (browser_ && !ended_) {
      shutting_down_ = true;
      send("Browser.close", Value(json::Object{}), {});
      browser_->close_pipe();
      if (!browser_->wait_exit(5000)) {
        browser_->kill();
        browser_->wait_exit(5000);
      }
    }
    ended_ = true;
    for (auto& helper : helpers_) {
      if (!helper->wait_exit(1000)) helper->kill();
    }
    helpers_.clear();
    browser_.reset();
    decorator_.reset();
  }

 private:
  struct ContextInfo {
    std::string origin;
    std::string frame_id;
  };
  struct Window {
    std::string label, target_id, session_id, main_frame_id;
    WindowSpec spec;
    bool navigated = false;
    std::map<std::string, std::int64_t> status_by_loader;
    std::map<std::int64_t, ContextInfo> contexts;
  };

  std::optional<std::int64_t> send(const std::string& method, const Value& params, const std::string& session) {
    if (!browser_ || ended_) return std::nullopt;
    const std::int64_t id = next_id_++;
    json::Object message{{"id", id}, {"method", method}, {"params", params}};
    if (!session.empty()) message.emplace_back("sessionId", session);
    std::string bytes = json::serialize(Value(std::move(message)));
    bytes.push_back('\0');
    if (auto sent = browser_->send(bytes); !sent) {
      gone("cannot write to the browser: " + sent.error());
      return std::nullopt;
    }
    return id;
  }

  // Sends a command and handles everything else that arrives until its answer is there.
  std::expected<Value, std::string> call(const std::string& method, const Value& params, const std::string& session) {
    const auto id = send(method, params, session);
    if (!id) return std::unexpected(std::string("the browser engine has ended"));
    wanted_.insert(*id);
    const auto deadline = Clock::now() + std::chrono::milliseconds(answer_timeout_ms);
    while (true) {
      if (auto it = answers_.find(*id); it != answers_.end()) {
        Value answer = std::move(it->second);
        answers_.erase(it);
        if (const Value* error = answer.find("error"); error != nullptr)
          return std::unexpected(error->string_at("message").value_or("the browser refused the command"));
        const Value* result = answer.find("result");
        return result != nullptr ? *result : Value(json::Object{});
      }
      if (ended_) {
        wanted_.erase(*id);
        return std::unexpected(std::string("the browser engine has ended"));
      }
      if (Clock::now() >= deadline) {
        wanted_.erase(*id);
        return std::unexpected("the browser did not answer " + method + " in time");
      }
      step(idle_wait_ms);
    }
  }

  // Handles one waiting message, or reads when none is waiting.
  void step(int wait_ms) {
    if (incoming_.empty()) read_once(wait_ms);
    if (!incoming_.empty()) {
      std::string message = std::move(incoming_.front());
      incoming_.pop_front();
      handle(message);
    }
  }

  void dispatch_all() {
    while (!incoming_.empty() && !ended_) {
      std::string message = std::move(incoming_.front());
      incoming_.pop_front();
      handle(message);
    }
  }

  void read_once(int wait_ms) {
    if (!browser_ || ended_) return;
    const auto read = browser_->receive(framer_.input(), wait_ms);
    if (read == BrowserProcess::Read::Closed) {
      gone(framer_.inside_message() ? "the browser's connection ended inside a message"
                                    : "the browser closed its connection");
      return;
    }
    if (!framer_.take_messages(incoming_)) gone("the browser sent a message without an end");
  }

  void gone(const std::string& reason) {
    if (ended_) return;
    ended_ = true;
    const bool expected = shutting_down_ || (opened_any_ && live_windows() == 0);
    if (browser_) {
      browser_->close_pipe();
      if (!browser_->wait_exit(2000)) {
        browser_->kill();
        browser_->wait_exit(2000);
      }
    }
    incoming_.clear();
    std::vector<std::string> labels;
    for (const auto& [label, w] : windows_) labels.push_back(label);
    for (const auto& label : labels) forget_window(label);
    if (listener_ && !shutting_down_) listener_->engine_ended(reason, expected);
  }

  std::size_t live_windows() const { return windows_.size(); }

  // The label is taken by value: callers pass entries of the maps that this erases.
  void forget_window(const std::string label) {
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    label_by_session_.erase(it->second.session_id);
    label_by_target_.erase(it->second.target_id);
    if (decorator_) decorator_->untrack(label);
    windows_.erase(it);
  }

  void window_closed(const std::string label) {
    if (!windows_.contains(label)) return;
    opened_any_ = true;
    forget_window(label);
    if (listener_) listener_->engine_window_closed(label);
  }

  Window* window_of_session(const std::optional<std::string>& session) {
    if (!session) return nullptr;
    auto it = label_by_session_.find(*session);
    if (it == label_by_session_.end()) return nullptr;
    auto w = windows_.find(it->second);
    return w == windows_.end() ? nullptr : &w->second;
  }

  void handle(const std::string& text) {
    auto parsed = json::parse(text);
    if (!parsed || !parsed->is_object()) {
      std::fprintf(stderr, "ignoring a malformed message from the browser: %s\n",
                   parsed ? "not an object" : parsed.error().c_str());
      std::fflush(stderr);
      return;
    }
    const Value& message = *parsed;
    if (auto id = message.integer_at("id")) {
      if (wanted_.erase(*id) > 0) answers_[*id] = message;
      if (!ready_) {
        ready_ = true;
        if (listener_) listener_->engine_ready();
      }
      return;
    }
    const auto method = message.string_at("method");
    if (!method) return;
    static const Value empty(json::Object{});
    const Value* found = message.find("params");
    const Value& params = found != nullptr && found->is_object() ? *found : empty;
    const auto session = message.string_at("sessionId");

    if (*method == "Target.targetCreated") {
      if (const Value* info = params.find("targetInfo"); info != nullptr && info->string_at("type") == "page") {
        auto url = info->string_at("url");
        auto id = info->string_at("targetId");
        if (url && id) created_targets_[*url] = *id;
      }
    } else if (*method == "Target.targetDestroyed") {
      if (auto id = params.string_at("targetId"); id && label_by_target_.contains(*id)) window_closed(label_by_target_[*id]);
    } else if (*method == "Target.detachedFromTarget") {
      if (auto s = params.string_at("sessionId"); s && label_by_session_.contains(*s)) window_closed(label_by_session_[*s]);
    } else if (Window* w = window_of_session(session)) {
      handle_session_event(*w, *method, params);
    }
  }

  void handle_session_event(Window& w, const std::string& method, const Value& params) {
    if (method == "Network.responseReceived") {
      const Value* response = params.find("response");
      if (params.string_at("type") == "Document" && params.string_at("frameId") == w.main_frame_id && response != nullptr) {
        auto loader = params.string_at("loaderId");
        auto status = response->integer_at("status");
        if (loader && status) w.status_by_loader[*loader] = *status;
      }
    } else if (method == "Page.lifecycleEvent") {
      if (params.string_at("name") != "load" || params.string_at("frameId") != w.main_frame_id || !w.navigated) return;
      auto loader = params.string_at("loaderId");
      if (!loader) return;
      auto it = w.status_by_loader.find(*loader);
      if (it == w.status_by_loader.end() || it->second < 200 || it->second > 299) return;
      // A write failure ends the engine and takes the window with it: work from copies.
      const std::vector<std::string> scripts = w.spec.init_scripts;
      const std::string session = w.session_id;
      for (const auto& script : scripts)
        if (!send("Runtime.evaluate", Value(json::Object{{"expression", script}}), session)) break;
    } else if (method == "Runtime.executionContextCreated") {
      const Value* ctx = params.find("context");
      if (ctx == nullptr) return;
      auto id = ctx->integer_at("id");
      if (!id) return;
      ContextInfo info;
      info.origin = ctx->string_at("origin").value_or("");
      if (const Value* aux = ctx->find("auxData"); aux != nullptr) info.frame_id = aux->string_at("frameId").value_or("");
      w.contexts[*id] = std::move(info);
    } else if (method == "Runtime.executionContextDestroyed") {
      if (auto id = params.integer_at("executionContextId")) w.contexts.erase(*id);
    } else if (method == "Runtime.executionContextsCleared") {
      w.contexts.clear();
    } else if (method == "Runtime.bindingCalled") {
      if (params.string_at("name") == channel_binding) handle_channel_call(w, params);
    } else if (method == "Fetch.requestPaused") {
      serve_asset(w, params);
    }
  }

  void serve_asset(Window& w, const Value& params) {
    auto request_id = params.string_at("requestId");
    if (!request_id) return;
    const Value* request = params.find("request");
    std::string url = request != nullptr ? request->string_at("url").value_or("") : "";
    const std::string origin = host_origin;
    if (url.compare(0, origin.size(), origin) != 0 || (url.size() > origin.size() && url[origin.size()] != '/')) {
      send("Fetch.continueRequest", Value(json::Object{{"requestId", *request_id}}), w.session_id);
      return;
    }
    std::string path = url.substr(origin.size());
    path = path.substr(0, path.find_first_of("?#"));
    if (path.empty() || path == "/") path = "/index.html";
    std::optional<std::vector<std::uint8_t>> body;
    if (context_.assets) body = context_.assets->asset_lookup(path);
    const bool found = body.has_value();
    if (!found) body = std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'f', 'o', 'u', 'n', 'd'};
    json::Array headers;
    headers.emplace_back(json::Object{{"name", "Content-Type"},
                                      {"value", found ? content_type(path) : "text/plain; charset=utf-8"}});
    send("Fetch.fulfillRequest",
         Value(json::Object{{"requestId", *request_id},
                            {"responseCode", found ? 200 : 404},
                            {"responseHeaders", Value(std::move(headers))},
                            {"body", base64(*body)}}),
         w.session_id);
  }

  void handle_channel_call(Window& w, const Value& params) {
    const auto context_id = params.integer_at("executionContextId");
    if (!context_id) return;
    auto reply = [&](const Value& id, bool ok, const Value& value) {
      const std::string expression = "window.__orvik_ipc_reply&&window.__orvik_ipc_reply(" + json::serialize(id) + "," +
                                     (ok ? "true" : "false") + "," + json::serialize(value) + ")";
      send("Runtime.evaluate", Value(json::Object{{"expression", expression}, {"contextId", *context_id}}),
           w.session_id);
    };
    const auto payload = params.string_at("payload");
    auto call = json::parse(payload.value_or(""), 64);
    if (!call) return reply(Value(), false, Value("invalid message: " + call.error()));
    Value id;
    if (const Value* given = call->find("id"); given != nullptr && (given->is_number() || given->is_string())) id = *given;
    const auto command = call->string_at("cmd");
    if (!command) return reply(id, false, Value("invalid message: expected an object with a text \"cmd\""));

    const auto ctx = w.contexts.find(*context_id);
    const bool local = ctx != w.contexts.end() && ctx->second.origin == host_origin;
    if (auto allowed = check_command(context_.authority, *command, w.label, w.label, local); !allowed)
      return reply(id, false, Value(allowed.error()));
    if (*command == "plugin:app|name") return reply(id, true, Value(context_.package_info.name));
    if (*command == "plugin:app|version") return reply(id, true, Value(semver_text(context_.package_info.version)));
    if (*command == "plugin:app|identifier") return reply(id, true, Value(context_.config.identifier));
    reply(id, false, Value("Command " + *command + " is not available in this host"));
  }

  // Puts the minimum inner size on the native window, in its pixels, frame included.
  void apply_min_size(const WindowSpec& spec, const std::string& session) {
    auto measured = call("Runtime.evaluate",
                         Value(json::Object{{"expression", "[innerWidth,innerHeight,devicePixelRatio]"},
                                            {"returnByValue", true}}),
                         session);
    std::optional<PageMetrics> page;
    if (measured) {
      const Value* result = measured->find("result");
      const Value* value = result != nullptr ? result->find("value") : nullptr;
      const json::Array* a = value != nullptr ? value->as_array() : nullptr;
      if (a != nullptr && a->size() == 3 && (*a)[0].as_number() && (*a)[1].as_number() && (*a)[2].as_number())
        page = PageMetrics{*(*a)[0].as_number(), *(*a)[1].as_number(), *(*a)[2].as_number()};
    }
    const std::pair min_inner{*spec.min_inner_width, *spec.min_inner_height};
    const auto window_size = decorator_->window_size(spec.label);
    // A measurement out of bounds counts as none: the size the window was asked for at ratio 1.
    std::optional<std::pair<int, int>> minimum;
    if (page) minimum = minimum_window_size(min_inner, *page, window_size);
    if (!minimum) minimum = minimum_window_size(min_inner, {spec.inner_width, spec.inner_height, 1}, window_size);
    if (minimum) decorator_->set_min_size(spec.label, *minimum);
  }

  const GeneratedContext& context_;
  std::vector<std::string> arguments_;
  os::Path user_data_dir_;
  EnginePlatform platform_;
  os::Path program_;
  EngineListener* listener_ = nullptr;
  std::unique_ptr<BrowserProcess> browser_;
  std::vector<std::unique_ptr<BrowserProcess>> helpers_;
  std::unique_ptr<WindowDecorator> decorator_;

  MessageFramer framer_{max_message_bytes};
  std::deque<std::string> incoming_;
  std::int64_t next_id_ = 1;
  std::set<std::int64_t> wanted_;
  std::map<std::int64_t, Value> answers_;
  bool ready_ = false, ended_ = false, shutting_down_ = false, opened_any_ = false;
  int window_serial_ = 0;

  std::map<std::string, Window> windows_;
  std::map<std::string, std::string> label_by_session_, label_by_target_;
  std::map<std::string, std::string> created_targets_;  // placeholder address to target id
};

}  // namespace

EnginePlatform native_engine_platform() {
  return EnginePlatform{
      .open_window_system = [] { return open_window_system(); },
      .find_browser = [] { return find_browser(); },
      .launch_browser = [](const os::Path& program, const std::vector<std::string>& arguments,
                           bool with_pipe) { return launch_browser(program, arguments, with_pipe); },
  };
}

std::unique_ptr<Engine> make_chromium_engine(const GeneratedContext& context, std::vector<std::string> arguments,
                                             os::Path user_data_dir, EnginePlatform platform) {
  return std::make_unique<ChromiumEngine>(context, std::move(arguments), std::move(user_data_dir),
                                          std::move(platform));
}

std::unique_ptr<Engine> make_chromium_engine(const GeneratedContext& context, std::vector<std::string> arguments,
                                             os::Path user_data_dir) {
  return make_chromium_engine(context, std::move(arguments), std::move(user_data_dir), native_engine_platform());
}

}  // namespace framewell_desktop::webhost::engine
