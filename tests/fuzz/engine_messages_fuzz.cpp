// The browser's message stream into the Chromium engine, through a stand-in browser and window
// system, over the shell's own configuration (its embedded files and command grants). The engine
// opens its windows while it reads; the same bytes handed over in other pieces give the same
// events and the same commands; it reports only windows it was asked to open, each closed once;
// it ends exactly once, when the stream ends, and says how the stream ended; every command it
// writes is a JSON object with a new, higher id. Each paused request and each call on the page
// channel of an open window gets exactly one answer (a request of the host's origin served from
// memory, any other let through to the network, a call replied to in its calling context), one of
// a closed window none, and nothing is answered that the browser did not ask.
//
// Input: one byte of options, then the stream (NUL-ended JSON texts, as the pipe carries them).
//   bit 0    a second window is opened after the first
//   bit 1    a window system is there, which finds each window at once
//   bit 2    the windows ask for a minimum size
//   bits 3-7 the pieces of the second reading are this number plus one bytes long
// The stand-in browser's process number is 7, so the windows' placeholder addresses are
// "data:text/html,<title>orvikwindow1x7</title>" and "...orvikwindow2x7...".
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/generated_context.hpp"
#include "support/check.hpp"
#include "support/input.hpp"
#include "webhost/context.hpp"
#include "webhost/engine/engine.hpp"
#include "webhost/engine/platform.hpp"
#include "webhost/json.hpp"

namespace {

using namespace framewell_desktop::webhost;
namespace json = framewell_desktop::webhost::json;

// What one reading of the stream produced.
struct Run {
  std::vector<std::string> events;  // listener reports, and the window openings with their results
  std::vector<std::string> sent;    // the engine's writes
  std::vector<std::string> tracked, untracked;
  std::map<std::string, std::pair<int, int>> min_sizes;
  bool ended_before_stream_end = false;
  bool operator==(const Run&) const = default;
};

// The browser: hands the stream over in pieces, then reports the pipe closed. For each write it
// notes how many pieces it had handed over: the engine reads again only once it has handled every
// message it has, so a write made after piece r comes from the messages that piece r completed.
class StandInBrowser : public engine::BrowserProcess {
 public:
  StandInBrowser(std::string_view stream, std::size_t piece, Run& run, std::vector<std::size_t>& pieces_at_write)
      : stream_(stream), piece_(piece), run_(run), pieces_at_write_(pieces_at_write) {}
  std::expected<void, std::string> send(std::string_view bytes) override {
    run_.sent.emplace_back(bytes);
    pieces_at_write_.push_back(pieces_);
    return {};
  }
  Read receive(std::string& buffer, int) override {
    if (at_ == stream_.size()) {
      closed_ = true;
      return Read::Closed;
    }
    const std::size_t n = std::min(piece_, stream_.size() - at_);
    buffer.append(stream_.substr(at_, n));
    at_ += n;
    ++pieces_;
    return Read::Data;
  }
  void close_pipe() override {}
  bool wait_exit(int) override { return true; }
  void kill() override {}
  std::int64_t pid() const override { return 7; }
  bool said_closed() const { return closed_; }

 private:
  std::string_view stream_;
  std::size_t piece_, at_ = 0, pieces_ = 0;
  bool closed_ = false;
  Run& run_;
  std::vector<std::size_t>& pieces_at_write_;
};

// A helper start of the browser: no pipe, ends at once.
class StandInHelper : public engine::BrowserProcess {
 public:
  std::expected<void, std::string> send(std::string_view) override { return std::unexpected(std::string("no pipe")); }
  Read receive(std::string&, int) override { return Read::Closed; }
  void close_pipe() override {}
  bool wait_exit(int) override { return true; }
  void kill() override {}
  std::int64_t pid() const override { return 8; }
};

class StandInWindows : public engine::WindowDecorator {
 public:
  explicit StandInWindows(Run& run) : run_(run) {}
  void track(const std::string& label, const std::string&, engine::Decoration) override {
    run_.tracked.push_back(label);
    live_.insert(label);
  }
  void untrack(const std::string& label) override {
    run_.untracked.push_back(label);
    live_.erase(label);
  }
  bool found(const std::string& label) const override { return live_.contains(label); }
  std::optional<std::pair<int, int>> window_size(const std::string&) override { return std::pair{1296, 839}; }
  // As the real ones do, a window that has gone meanwhile is no error.
  void set_min_size(const std::string& label, std::pair<int, int> size) override {
    if (live_.contains(label)) run_.min_sizes[label] = size;
  }
  void pump() override {}

 private:
  Run& run_;
  std::set<std::string> live_;
};

struct Listener : engine::EngineListener {
  explicit Listener(Run& run, const StandInBrowser* const& browser) : run_(run), browser_(browser) {}
  void engine_ready() override { run_.events.push_back("ready"); }
  void engine_window_closed(const std::string& label) override { run_.events.push_back("closed " + label); }
  void engine_ended(const std::string& reason, bool expected) override {
    run_.events.push_back(std::string("ended ") + (expected ? "expected: " : "unexpected: ") + reason);
    if (browser_ == nullptr || !browser_->said_closed()) run_.ended_before_stream_end = true;
  }
  // The stand-in window system is never lost.
  void engine_failed(const std::string& reason) override { run_.events.push_back("failed: " + reason); }
  Run& run_;
  const StandInBrowser* const& browser_;
};

struct Options {
  bool second_window, window_system, min_size;
  std::size_t piece;
};

// The shell's configuration, made once: the engine keeps a reference to it.
const GeneratedContext& shell_context() {
  static const GeneratedContext context = framewell_desktop::app::generated_context();
  return context;
}

Run read_stream(std::string_view stream, std::size_t piece, const Options& options,
                std::vector<std::size_t>& pieces_at_write) {
  Run run;
  const StandInBrowser* browser = nullptr;
  Listener listener(run, browser);
  engine::EnginePlatform platform;
  platform.open_window_system = [&]() -> std::expected<std::unique_ptr<engine::WindowDecorator>, std::string> {
    if (!options.window_system) return nullptr;
    return std::make_unique<StandInWindows>(run);
  };
  platform.find_browser = []() -> std::expected<framewell_desktop::os::Path, std::string> {
    return framewell_desktop::os::Path("/stand-in/browser");
  };
  platform.launch_browser = [&](const framewell_desktop::os::Path&, const std::vector<std::string>&, bool with_pipe)
      -> std::expected<std::unique_ptr<engine::BrowserProcess>, std::string> {
    if (!with_pipe) return std::make_unique<StandInHelper>();
    auto made = std::make_unique<StandInBrowser>(stream, piece, run, pieces_at_write);
    browser = made.get();
    return made;
  };
  auto engine =
      engine::make_chromium_engine(shell_context(), {"--stand-in"}, "/stand-in/profile", std::move(platform));
  FW_FUZZ_CHECK(engine->start(listener).has_value(), "the engine did not start over the stand-in");

  const auto open = [&](const std::string& label) {
    engine::WindowSpec spec;
    spec.label = label;
    spec.url = "http://127.0.0.1:3000/";
    spec.title = "Orvik";
    spec.init_scripts = {"window.__started=1"};
    if (options.min_size) {
      spec.min_inner_width = 980;
      spec.min_inner_height = 660;
    }
    run.events.push_back("open " + label);
    auto opened = engine->open_window(spec);
    run.events.push_back("opened " + label + (opened ? ": ok" : ": " + opened.error().detail));
    return opened.has_value();
  };
  if (open("main") && options.second_window) open("second");
  // The stream always ends, so the engine always ends too.
  for (int turns = 0; turns < 1000000 && (browser == nullptr || !browser->said_closed()); ++turns)
    engine->do_message_loop_work();
  engine->do_message_loop_work();
  engine->shutdown();
  return run;
}

// An answer to the browser: the command, its session, and what it answers (a paused request's
// id, or the execution context that called on the page channel).
struct Answer {
  std::string method, session, to;
  bool operator==(const Answer&) const = default;
};

// The answer a message from the browser asks for, if any. A message with an id is itself an
// answer. A paused request for the host's origin or an address under it
// ("http://orvik.localhost/...") is served from memory; any other goes on to the network.
std::optional<Answer> asked_for(const json::Value& message) {
  const auto method = message.string_at("method");
  const auto session = message.string_at("sessionId");
  const json::Value* params = message.find("params");
  if (message.integer_at("id") || !method || !session || params == nullptr) return std::nullopt;
  if (*method == "Fetch.requestPaused") {
    const auto request_id = params->string_at("requestId");
    if (!request_id) return std::nullopt;
    const json::Value* request = params->find("request");
    const std::string url = request != nullptr ? request->string_at("url").value_or("") : "";
    const std::string origin = engine::host_origin;
    const bool own = url == origin || url.starts_with(origin + "/");
    return Answer{own ? "Fetch.fulfillRequest" : "Fetch.continueRequest", *session, *request_id};
  }
  if (*method == "Runtime.bindingCalled" && params->string_at("name") == engine::channel_binding) {
    const auto context = params->integer_at("executionContextId");
    if (!context) return std::nullopt;
    return Answer{"Runtime.evaluate", *session, std::to_string(*context)};
  }
  return std::nullopt;
}

// What a command of the engine answers, if it is an answer.
std::optional<Answer> answer_in(const json::Value& command) {
  const auto method = command.string_at("method");
  const auto session = command.string_at("sessionId");
  const json::Value* params = command.find("params");
  if (!method || !session || params == nullptr) return std::nullopt;
  if (*method == "Fetch.fulfillRequest" || *method == "Fetch.continueRequest")
    return Answer{*method, *session, params->string_at("requestId").value_or("")};
  if (const auto context = params->integer_at("contextId"); *method == "Runtime.evaluate" && context)
    return Answer{*method, *session, std::to_string(*context)};
  return std::nullopt;
}

std::string list_answers(const std::vector<Answer>& answers) {
  std::string out;
  for (const auto& a : answers)
    out += "  " + a.method + " on " + fwfuzz::printable(a.session) + " to " + fwfuzz::printable(a.to) + "\n";
  return out;
}

// Whether `part` is `whole` with some of its elements left out.
bool is_subsequence(const std::vector<Answer>& part, const std::vector<Answer>& whole) {
  std::size_t at = 0;
  for (const auto& a : whole)
    if (at < part.size() && part[at] == a) ++at;
  return at == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Options options{(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) != 0,
                        static_cast<std::size_t>(data[0] >> 3) + 1};
  const std::string_view stream = fwfuzz::as_text(data + 1, size - 1);

  std::vector<std::size_t> whole_pieces_at_write, pieces_at_write;
  const Run whole = read_stream(stream, stream.size() + 1, options, whole_pieces_at_write);
  const Run pieces = read_stream(stream, options.piece, options, pieces_at_write);
  const auto list = [](const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += "  " + fwfuzz::printable(s) + "\n";
    return out;
  };
  FW_FUZZ_CHECK(whole.events == pieces.events,
                "events differ with pieces of " + std::to_string(options.piece) + ":\n" + list(whole.events) + "--\n" +
                    list(pieces.events));
  FW_FUZZ_CHECK(whole.sent == pieces.sent, "commands differ with pieces of " + std::to_string(options.piece));
  FW_FUZZ_CHECK(whole == pieces, "window-system calls differ with pieces of " + std::to_string(options.piece));

  const Run& r = whole;
  // The messages the stream holds complete, as the browser framed them.
  std::vector<std::string_view> messages;
  std::vector<std::size_t> message_piece;  // in the reading in pieces, the piece that completed it
  for (std::size_t start = 0, end; (end = stream.find('\0', start)) != std::string_view::npos; start = end + 1) {
    messages.push_back(stream.substr(start, end - start));
    message_piece.push_back(end / options.piece + 1);
  }
  bool answered = false;
  for (const auto m : messages)
    if (auto v = json::parse(m); v && v->is_object() && v->integer_at("id")) answered = true;

  // Ready once, when and only when the browser answered something.
  int ready = 0, ended = 0;
  std::set<std::string> asked, closed;
  for (std::size_t i = 0; i < r.events.size(); ++i) {
    const std::string& e = r.events[i];
    if (e == "ready") ++ready;
    if (e.starts_with("open ")) asked.insert(e.substr(5));
    if (e.starts_with("closed ")) {
      const std::string label = e.substr(7);
      FW_FUZZ_CHECK(asked.contains(label), "a window reported that was never asked for: " + label + "\n" + list(r.events));
      FW_FUZZ_CHECK(closed.insert(label).second, "a window closed twice: " + label + "\n" + list(r.events));
    }
    if (e.starts_with("ended ")) {
      ++ended;
      // Nothing follows the end but the failure of the window opening that it cut short.
      for (std::size_t j = i + 1; j < r.events.size(); ++j)
        FW_FUZZ_CHECK(r.events[j].starts_with("opened ") && !r.events[j].ends_with(": ok"), list(r.events));
      if (e.starts_with("ended expected")) FW_FUZZ_CHECK(!closed.empty(), list(r.events));
    }
  }
  FW_FUZZ_CHECK(ready == (answered ? 1 : 0), "ready " + std::to_string(ready) + " times\n" + list(r.events));

  // The engine ends once, only once the stream has ended, and says whether it ended between messages.
  FW_FUZZ_CHECK(ended == 1, "ended " + std::to_string(ended) + " times\n" + list(r.events));
  FW_FUZZ_CHECK(!r.ended_before_stream_end, "the engine ended before the stream did\n" + list(r.events));
  const bool clean_end = stream.empty() || stream.back() == '\0';
  const std::string how = clean_end ? "the browser closed its connection" : "the browser's connection ended inside a message";
  bool said = false;
  for (const auto& e : r.events) said = said || (e.starts_with("ended ") && e.ends_with(how));
  FW_FUZZ_CHECK(said, "expected an end saying \"" + how + "\"\n" + list(r.events));

  // A window opens only over a page the browser announced for its placeholder.
  for (const char* label : {"main", "second"}) {
    const std::string token = std::string("orvikwindow") + (label[0] == 'm' ? "1" : "2") + "x7";
    for (const auto& e : r.events)
      if (e == std::string("opened ") + label + ": ok")
        FW_FUZZ_CHECK(stream.find(token) != std::string_view::npos, "opened without its page: " + std::string(label));
  }

  // The window system holds only the windows being opened and lets go of every one in the end.
  for (const auto& label : r.tracked) FW_FUZZ_CHECK(asked.contains(label), "tracked " + label);
  for (const auto& label : r.untracked) FW_FUZZ_CHECK(asked.contains(label), "untracked " + label);
  for (const auto& label : r.tracked)
    FW_FUZZ_CHECK(std::count(r.untracked.begin(), r.untracked.end(), label) >=
                      std::count(r.tracked.begin(), r.tracked.end(), label),
                  "still held: " + label + "\ntracked:\n" + list(r.tracked) + "untracked:\n" + list(r.untracked));
  for (const auto& [label, size] : r.min_sizes) {
    FW_FUZZ_CHECK(options.min_size, "a minimum size nobody asked for");
    const int most = (65536 * 16) + 400;
    FW_FUZZ_CHECK(size.first >= 0 && size.first <= most && size.second >= 0 && size.second <= most,
                  label + ": " + std::to_string(size.first) + "x" + std::to_string(size.second));
  }

  // Every write is one JSON object ended by NUL, with a method and an id above the last one.
  std::int64_t last_id = 0;
  std::vector<json::Value> commands;
  for (const auto& bytes : r.sent) {
    FW_FUZZ_CHECK(!bytes.empty() && bytes.back() == '\0' && bytes.find('\0') == bytes.size() - 1,
                  fwfuzz::printable(bytes));
    auto command = json::parse(std::string_view(bytes).substr(0, bytes.size() - 1));
    FW_FUZZ_CHECK(command && command->is_object() && command->string_at("method"), fwfuzz::printable(bytes));
    const auto id = command->integer_at("id");
    FW_FUZZ_CHECK(id && *id > last_id, fwfuzz::printable(bytes));
    last_id = *id;
    commands.push_back(std::move(*command));
  }

  // The answers, by the piece of the reading in pieces whose messages asked for them and after
  // which they were written.
  std::map<std::size_t, std::vector<Answer>> owed, given;
  std::vector<std::optional<json::Value>> parsed;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    auto v = json::parse(messages[i]);
    parsed.push_back(v && v->is_object() ? std::optional(std::move(*v)) : std::nullopt);
    if (parsed.back())
      if (auto a = asked_for(*parsed.back())) owed[message_piece[i]].push_back(*a);
  }
  for (std::size_t i = 0; i < commands.size(); ++i)
    if (auto a = answer_in(commands[i])) given[pieces_at_write[i]].push_back(*a);

  // The windows' sessions: the engine's first command on a session follows the attachment that
  // gave it. A window is open from the piece after that command's until the piece that detaches
  // its session or destroys its target, and closed after it; in those two pieces the order of the
  // messages within the piece decides, which the pieces do not show.
  struct Window {
    std::string session, target;
    std::size_t opened_after, closed_at = SIZE_MAX;
  };
  std::vector<Window> windows;
  std::string attaching;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const json::Value* params = commands[i].find("params");
    const auto session = commands[i].string_at("sessionId");
    if (commands[i].string_at("method") == "Target.attachToTarget" && params != nullptr) {
      attaching = params->string_at("targetId").value_or("");
    } else if (session && std::none_of(windows.begin(), windows.end(),
                                       [&](const Window& w) { return w.session == *session; })) {
      windows.push_back(Window{*session, attaching, pieces_at_write[i]});
    }
  }
  for (auto& w : windows) {
    for (std::size_t i = 0; i < messages.size() && w.closed_at == SIZE_MAX; ++i) {
      if (!parsed[i] || parsed[i]->integer_at("id") || message_piece[i] < w.opened_after) continue;
      const json::Value* params = parsed[i]->find("params");
      const auto method = parsed[i]->string_at("method");
      if (params == nullptr || !method) continue;
      if ((*method == "Target.detachedFromTarget" && params->string_at("sessionId") == w.session) ||
          (*method == "Target.targetDestroyed" && params->string_at("targetId") == w.target))
        w.closed_at = message_piece[i];
    }
  }
  // Only where every window asked for opened, each on a session and a target of its own: a
  // window whose opening failed is forgotten at a point the pieces do not show.
  const auto opened_ok = std::count_if(r.events.begin(), r.events.end(), [](const std::string& e) {
    return e.starts_with("opened ") && e.ends_with(": ok");
  });
  const bool windows_known = opened_ok == static_cast<std::ptrdiff_t>(asked.size()) &&
                             windows.size() == asked.size() &&
                             (windows.size() < 2 || windows[0].target != windows[1].target);
  enum class Is { Open, Closed, Unknown };
  const auto window_state = [&](const std::string& session, std::size_t piece) {
    for (const auto& w : windows) {
      if (!windows_known || w.session != session) continue;
      if (w.opened_after < piece && piece < w.closed_at) return Is::Open;
      if (w.opened_after < w.closed_at && w.closed_at < piece) return Is::Closed;
    }
    return Is::Unknown;
  };
  const auto window_is = [&](Is state, std::size_t piece) {
    return [&, state, piece](const Answer& a) { return window_state(a.session, piece) == state; };
  };
  std::set<std::size_t> answer_pieces;
  for (const auto& [piece, list] : owed) answer_pieces.insert(piece);
  for (const auto& [piece, list] : given) answer_pieces.insert(piece);
  for (const std::size_t piece : answer_pieces) {
    const std::vector<Answer>& asked_here = owed[piece];
    const std::vector<Answer>& given_here = given[piece];
    const auto detail = [&] {
      return "piece " + std::to_string(piece) + " of " + std::to_string(options.piece) + " bytes asked for:\n" +
             list_answers(asked_here) + "and got:\n" + list_answers(given_here);
    };
    FW_FUZZ_CHECK(is_subsequence(given_here, asked_here), "an answer nobody asked for, " + detail());
    std::vector<Answer> due, got;
    std::copy_if(asked_here.begin(), asked_here.end(), std::back_inserter(due), window_is(Is::Open, piece));
    std::copy_if(given_here.begin(), given_here.end(), std::back_inserter(got), window_is(Is::Open, piece));
    FW_FUZZ_CHECK(due == got, "an open window's request not answered exactly once, " + detail());
    FW_FUZZ_CHECK(std::none_of(given_here.begin(), given_here.end(), window_is(Is::Closed, piece)),
                  "an answer to a closed window, " + detail());
  }
  return 0;
}
