// The windows the engine opens in the browser.
#include "webhost/engine/browser_windows.hpp"

#include <chrono>
#include <cmath>
#include <utility>

#include "os/path.hpp"
#include "webhost/engine/window_hold.hpp"

namespace framewell_desktop::webhost::engine {
namespace {

using Clock = std::chrono::steady_clock;
using json::Value;

// Used by create_target(): how long the browser has to announce the page that --app opened before
// the open fails.
constexpr int window_open_timeout_ms = 20000;
// Used by decorate(): once this passes without the native window being found, no minimum size is
// applied.
constexpr int native_window_timeout_ms = 5000;

}  // namespace

// Each step needs what the one before produced: the target id to attach, the session to enable the
// domains. Navigation comes last, so the page's first load is reported through events that are
// already enabled. The first failing step returns its error and leaves the record for the caller
// to forget.
std::expected<void, std::string> BrowserWindows::open(const WindowSpec& spec) {
  if (connection_.ended()) return std::unexpected(std::string("the browser engine has ended"));
  // Letters and digits only: the browser keeps them unchanged in the native window's class.
  const std::string token = "orvikwindow" + std::to_string(++serial_) + "x" + std::to_string(connection_.browser_pid());
  // The placeholder address is also the key under which target_created() files the new target's
  // id. Its title carries the token that decorate() passes to the decorator. The serial and the
  // browser's pid make it differ per window: serial 3 in pid 4120 gives orvikwindow3x4120.
  const std::string placeholder = "data:text/html,<title>" + token + "</title>";
  // Opening a label again replaces its record with a fresh one, so no status, context or navigated
  // flag carries over.
  WindowRecord& w = records_[spec.label];
  w = WindowRecord{};
  w.label = spec.label;
  w.spec = spec;

  auto target_id = create_target(placeholder);
  if (!target_id) return std::unexpected(target_id.error());
  auto session = attach(spec.label, *target_id);
  if (!session) return std::unexpected(session.error());
  if (auto enabled = enable_domains(spec.label, *session); !enabled) return enabled;
  if (auto sized = size_window(spec, *target_id); !sized) return sized;
  decorate(spec, token, *session);
  // decorate() steps the connection, and an event handled there can end the engine or close the
  // window and erase its record, so both are checked before navigating.
  if (connection_.ended() || !records_.contains(spec.label))
    return std::unexpected(std::string("the window closed while it opened"));
  return navigate(spec, *session);
}

// Only a window opened by --app is app-style; a second start of the browser over the same
// profile hands the window to the running browser, which announces its target.
std::expected<std::string, std::string> BrowserWindows::create_target(const std::string& placeholder) {
  // A second start of the browser with no protocol pipe (the last argument); it only asks for the
  // app window over the same profile.
  auto opener = platform_.launch_browser(
      program_, {"--user-data-dir=" + os::to_utf8_lossy(user_data_dir_), "--no-sandbox", "--test-type",
                 "--app=" + placeholder},
      false);
  if (!opener) return std::unexpected("cannot open the window: " + opener.error());
  // Kept so that pump() can reap it once it exits and end_openers() can end it at shutdown.
  openers_.push_back(std::move(*opener));

  const auto deadline = Clock::now() + std::chrono::milliseconds(window_open_timeout_ms);
  // Steps the connection one message at a time until target_created() has filed the placeholder's
  // target. It gives up when the engine ends or after window_open_timeout_ms.
  while (!created_targets_.contains(placeholder)) {
    if (connection_.ended()) return std::unexpected(std::string("the browser engine ended while the window opened"));
    if (Clock::now() >= deadline) return std::unexpected(std::string("the browser did not open the window in time"));
    connection_.step(idle_wait_ms);
  }
  const std::string target_id = created_targets_[placeholder];
  // Erased once taken, so created_targets_ keeps no id for a placeholder that has been used.
  created_targets_.erase(placeholder);
  return target_id;
}

std::expected<std::string, std::string> BrowserWindows::attach(const std::string& label, const std::string& target_id) {
  // With flatten, the session's messages come over this same connection, tagged with the session
  // id. That tag is how events find their window through label_by_session_.
  auto attached =
      connection_.call("Target.attachToTarget", Value(json::Object{{"targetId", target_id}, {"flatten", true}}), {});
  if (!attached) return std::unexpected(attached.error());
  auto session = attached->string_at("sessionId");
  if (!session) return std::unexpected(std::string("the browser gave no session for the window"));
  WindowRecord& w = records_[label];
  w.target_id = target_id;
  w.session_id = *session;
  // The target id stands as the main frame's id until enable_domains() reads the real one from the
  // frame tree.
  w.main_frame_id = target_id;
  label_by_session_[*session] = label;
  label_by_target_[target_id] = label;
  return *session;
}

// The events the window's page must report, the host's origin served from memory, the channel's
// binding, and the main frame's id.
std::expected<void, std::string> BrowserWindows::enable_domains(const std::string& label, const std::string& session) {
  const Value no_params(json::Object{});
  json::Array patterns;
  // Only requests to the host's origin are paused, and the engine routes those pauses to the asset
  // server; other addresses load as usual.
  patterns.emplace_back(json::Object{{"urlPattern", std::string(host_origin) + "/*"}});
  const std::pair<const char*, Value> setup[] = {
      {"Runtime.enable", no_params},
      {"Page.enable", no_params},
      {"Page.setLifecycleEventsEnabled", Value(json::Object{{"enabled", true}})},
      {"Network.enable", no_params},
      {"Fetch.enable", Value(json::Object{{"patterns", Value(std::move(patterns))}})},
      {"Runtime.addBinding", Value(json::Object{{"name", channel_binding}})},
  };
  // The commands run in the listed order, and the first refusal stops them with its error prefixed
  // by the method, e.g. "Fetch.enable: <browser message>".
  for (const auto& [method, params] : setup)
    if (auto r = connection_.call(method, params, session); !r) return std::unexpected(std::string(method) + ": " + r.error());
  // A failed or oddly shaped frame tree is not an error: the main frame id simply stays the target
  // id. The record is looked up again because the call handled events that may have closed the
  // window.
  if (auto tree = connection_.call("Page.getFrameTree", no_params, session); tree) {
    if (const Value* ft = tree->find("frameTree"); ft != nullptr)
      if (const Value* frame = ft->find("frame"); frame != nullptr)
        if (auto id = frame->string_at("id"); id && records_.contains(label)) records_[label].main_frame_id = *id;
  }
  return {};
}

std::expected<void, std::string> BrowserWindows::size_window(const WindowSpec& spec, const std::string& target_id) {
  // An empty session sends these as browser-level commands rather than to the page.
  auto bounds = connection_.call("Browser.getWindowForTarget", Value(json::Object{{"targetId", target_id}}), {});
  if (!bounds) return std::unexpected(bounds.error());
  const auto window_id = bounds->integer_at("windowId");
  if (!window_id) return std::unexpected(std::string("the browser gave no window for the target"));
  // The inner size is rounded to whole pixels, e.g. an inner width of 799.6 asks for 800.
  if (auto sized = connection_.call(
          "Browser.setContentsSize",
          Value(json::Object{{"windowId", *window_id},
                             {"width", static_cast<std::int64_t>(std::lround(spec.inner_width))},
                             {"height", static_cast<std::int64_t>(std::lround(spec.inner_height))}}),
          {});
      !sized)
    return std::unexpected("cannot size the window: " + sized.error());
  return {};
}

// Holds title, icon and class on the native window, waiting a while for the window system to
// show it, and then its minimum size.
void BrowserWindows::decorate(const WindowSpec& spec, const std::string& token, const std::string& session) {
  // Without a decorator there is no hold on the native window and no minimum size is set.
  if (!decorator_) return;
  const WindowClass names = host_.window_class();
  Decoration deco;
  deco.title = spec.title;
  deco.icon_rgba = spec.icon_rgba;
  deco.icon_width = spec.icon_width;
  deco.icon_height = spec.icon_height;
  deco.class_instance = names.instance;
  deco.class_name = names.name;
  decorator_->track(spec.label, token, std::move(deco));
  // Each turn handles one protocol message and one turn of the decorator. The wait ends once the
  // native window is found, the engine ends, the record is gone, or native_window_timeout_ms
  // passes.
  const auto found_by = Clock::now() + std::chrono::milliseconds(native_window_timeout_ms);
  while (!decorator_->found(spec.label) && Clock::now() < found_by && !connection_.ended() &&
         records_.contains(spec.label)) {
    connection_.step(idle_wait_ms);
    decorator_->pump();
  }
  // A minimum is applied only when both its width and height are given and the native window was
  // found in time.
  if (spec.min_inner_width && spec.min_inner_height && decorator_->found(spec.label)) apply_min_size(spec, session);
}

// Puts the minimum inner size on the native window, in its pixels, frame included.
void BrowserWindows::apply_min_size(const WindowSpec& spec, const std::string& session) {
  // The live page's inner size and pixel ratio, to be set against the window size the decorator
  // reports.
  auto measured = connection_.call(
      "Runtime.evaluate",
      Value(json::Object{{"expression", "[innerWidth,innerHeight,devicePixelRatio]"}, {"returnByValue", true}}),
      session);
  std::optional<PageMetrics> page;
  if (measured) {
    const Value* result = measured->find("result");
    const Value* value = result != nullptr ? result->find("value") : nullptr;
    const json::Array* a = value != nullptr ? value->as_array() : nullptr;
    // The measurement counts only as an array of exactly three numbers; a failed evaluation or any
    // other shape leaves page empty.
    if (a != nullptr && a->size() == 3 && (*a)[0].as_number() && (*a)[1].as_number() && (*a)[2].as_number())
      page = PageMetrics{*(*a)[0].as_number(), *(*a)[1].as_number(), *(*a)[2].as_number()};
  }
  const std::pair min_inner{*spec.min_inner_width, *spec.min_inner_height};
  const auto window_size = decorator_->window_size(spec.label);
  // A measurement out of bounds counts as none: the size the window was asked for at ratio 1.
  std::optional<std::pair<int, int>> minimum;
  if (page) minimum = minimum_window_size(min_inner, *page, window_size);
  if (!minimum) minimum = minimum_window_size(min_inner, {spec.inner_width, spec.inner_height, 1}, window_size);
  // When neither measurement yields a size, no minimum is set.
  if (minimum) decorator_->set_min_size(spec.label, *minimum);
}

std::expected<void, std::string> BrowserWindows::navigate(const WindowSpec& spec, const std::string& session) {
  // Set and cleared before the command goes out, so loads count only from this navigation on and
  // no status from the placeholder page can match a later loader.
  records_[spec.label].navigated = true;
  records_[spec.label].status_by_loader.clear();
  // The answer comes only once the address has answered; a slow or failing server is the
  // page's business (the browser shows its own error page), not a failure to open the window.
  if (!connection_.send("Page.navigate", Value(json::Object{{"url", spec.url}}), session))
    return std::unexpected(std::string("the browser engine ended while the window opened"));
  return {};
}

void BrowserWindows::target_created(const Value& params) {
  // Only page targets are filed, keyed by their address, which is how create_target() recognises
  // the placeholder it opened.
  if (const Value* info = params.find("targetInfo"); info != nullptr && info->string_at("type") == "page") {
    auto url = info->string_at("url");
    auto id = info->string_at("targetId");
    if (url && id) created_targets_[*url] = *id;
  }
}

void BrowserWindows::target_destroyed(const Value& params) {
  // A closed window can report both its target's destruction and its session's detachment.
  // closed() ignores whichever comes second, because the first has already forgotten the label.
  if (auto id = params.string_at("targetId"); id && label_by_target_.contains(*id)) closed(label_by_target_[*id]);
}

void BrowserWindows::detached(const Value& params) {
  if (auto s = params.string_at("sessionId"); s && label_by_session_.contains(*s)) closed(label_by_session_[*s]);
}

void BrowserWindows::page_event(WindowRecord& w, const std::string& method, const Value& params) {
  if (method == "Network.responseReceived") {
    const Value* response = params.find("response");
    // Only document responses of the main frame count, keyed by loader so that the later load
    // event can find the status of the same navigation.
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
    // Load scripts run only after a 2xx answer: a status of 404 on the loader leaves the page
    // without them, as does a load with no recorded response.
    if (it == w.status_by_loader.end() || it->second < 200 || it->second > 299) return;
    // A write failure ends the engine and takes the window with it: work from copies.
    const std::vector<std::string> scripts = w.spec.init_scripts;
    const std::string session = w.session_id;
    for (const auto& script : scripts)
      if (!connection_.send("Runtime.evaluate", Value(json::Object{{"expression", script}}), session)) break;
  } else if (method == "Runtime.executionContextCreated") {
    const Value* ctx = params.find("context");
    if (ctx == nullptr) return;
    auto id = ctx->integer_at("id");
    if (!id) return;
    PageContext info;
    // A missing origin or frame id is stored as an empty string.
    info.origin = ctx->string_at("origin").value_or("");
    if (const Value* aux = ctx->find("auxData"); aux != nullptr) info.frame_id = aux->string_at("frameId").value_or("");
    w.contexts[*id] = std::move(info);
  } else if (method == "Runtime.executionContextDestroyed") {
    if (auto id = params.integer_at("executionContextId")) w.contexts.erase(*id);
  } else if (method == "Runtime.executionContextsCleared") {
    w.contexts.clear();
  }
}

WindowRecord* BrowserWindows::of_session(const std::optional<std::string>& session) {
  // Browser-level events have no session; those, and sessions that belong to no record, yield
  // null.
  if (!session) return nullptr;
  auto it = label_by_session_.find(*session);
  if (it == label_by_session_.end()) return nullptr;
  auto w = records_.find(it->second);
  return w == records_.end() ? nullptr : &w->second;
}

void BrowserWindows::forget(const std::string label) {
  auto it = records_.find(label);
  if (it == records_.end()) return;
  // The reverse maps are erased first, while the record that names the session and the target
  // still exists.
  label_by_session_.erase(it->second.session_id);
  label_by_target_.erase(it->second.target_id);
  if (decorator_) decorator_->untrack(label);
  records_.erase(it);
}

void BrowserWindows::forget_all() {
  std::vector<std::string> labels;
  // Labels are copied first because forget() erases from records_, which could not be iterated
  // meanwhile.
  for (const auto& [label, w] : records_) labels.push_back(label);
  for (const auto& label : labels) forget(label);
}

void BrowserWindows::closed(const std::string label) {
  // Unknown labels are ignored, so a window reported closed twice reaches the handler once.
  if (!records_.contains(label)) return;
  // Set before the record goes, so protocol_ended() can tell that windows were closed from the
  // browser's side.
  any_closed_ = true;
  forget(label);
  // The handler runs after the record is gone, so count() already excludes this window.
  if (closed_) closed_(label);
}

void BrowserWindows::pump() {
  // wait_exit(0) only polls: openers that have exited are dropped, and the rest stay for a later
  // turn.
  for (auto it = openers_.begin(); it != openers_.end();) it = (*it)->wait_exit(0) ? openers_.erase(it) : it + 1;
  if (decorator_) decorator_->pump();
}

void BrowserWindows::end_openers() {
  for (auto& opener : openers_) {
    // Each opener gets up to a second to exit before it is killed, and all are dropped afterwards.
    if (!opener->wait_exit(1000)) opener->kill();
  }
  openers_.clear();
}

}  // namespace framewell_desktop::webhost::engine
