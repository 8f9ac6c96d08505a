// The browser's message stream into the Chromium engine, through a stand-in browser and window
// system. The engine opens its windows while it reads; the same bytes handed over in other
// pieces give the same events and the same commands; it reports only windows it was asked to
// open, each closed once; it ends exactly once, when the stream ends, and says how the stream
// ended; every command it writes is a JSON object with a new, higher id.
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
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

// The browser: hands the stream over in pieces, then reports the pipe closed.
class StandInBrowser : public engine::BrowserProcess {
 public:
  StandInBrowser(std::string_view stream, std::size_t piece, Run& run) : stream_(stream), piece_(piece), run_(run) {}
  std::expected<void, std::string> send(std::string_view bytes) override {
    run_.sent.emplace_back(bytes);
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
    return Read::Data;
  }
  void close_pipe() override {}
  bool wait_exit(int) override { return true; }
  void kill() override {}
  std::int64_t pid() const override { return 7; }
  bool said_closed() const { return closed_; }

 private:
  std::string_view stream_;
  std::size_t piece_, at_ = 0;
  bool closed_ = false;
  Run& run_;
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

Run read_stream(std::string_view stream, std::size_t piece, const Options& options) {
  Run run;
  const StandInBrowser* browser = nullptr;
  Listener listener(run, browser);
  GeneratedContext context;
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
    auto made = std::make_unique<StandInBrowser>(stream, piece, run);
    browser = made.get();
    return made;
  };
  auto engine = engine::make_chromium_engine(context, {"--stand-in"}, "/stand-in/profile", std::move(platform));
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Options options{(data[0] & 1) != 0, (data[0] & 2) != 0, (data[0] & 4) != 0,
                        static_cast<std::size_t>(data[0] >> 3) + 1};
  const std::string_view stream = fwfuzz::as_text(data + 1, size - 1);

  const Run whole = read_stream(stream, stream.size() + 1, options);
  const Run pieces = read_stream(stream, options.piece, options);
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
  for (std::size_t start = 0, end; (end = stream.find('\0', start)) != std::string_view::npos; start = end + 1)
    messages.push_back(stream.substr(start, end - start));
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
  for (const auto& bytes : r.sent) {
    FW_FUZZ_CHECK(!bytes.empty() && bytes.back() == '\0' && bytes.find('\0') == bytes.size() - 1,
                  fwfuzz::printable(bytes));
    const auto command = json::parse(std::string_view(bytes).substr(0, bytes.size() - 1));
    FW_FUZZ_CHECK(command && command->is_object() && command->string_at("method"), fwfuzz::printable(bytes));
    const auto id = command->integer_at("id");
    FW_FUZZ_CHECK(id && *id > last_id, fwfuzz::printable(bytes));
    last_id = *id;
  }
  return 0;
}
