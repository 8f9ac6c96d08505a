// The Chromium engine driven over a browser and a window system inside the test process: the test
// says what the browser writes and in which pieces the engine reads it, commands are answered at
// once, and what the engine sends, reports and asks of the window system is kept.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "webhost/context.hpp"
#include "webhost/engine/engine.hpp"
#include "webhost/engine/platform.hpp"
#include "webhost/json.hpp"

namespace framewell_desktop::webhost::scripted {

// The browser's side, shared by the test and the stand-ins the engine owns.
struct BrowserScript {
  // What the engine reads: one piece a read. Once they are used up the pipe is closed when
  // `closed` is set, else there is nothing to read.
  std::deque<std::string> pieces;
  bool closed = false;
  // Every message the engine wrote, without its terminator.
  std::vector<std::string> sent;
  // The result each method's answer carries; "{}" for the others.
  std::map<std::string, std::string> results = {
      {"Browser.getWindowForTarget", R"({"windowId":1})"},
      {"Runtime.evaluate", R"({"result":{"type":"object","value":[1280,800,1]}})"},
  };
  // The addresses that the engine asked a second browser start to open.
  std::vector<std::string> opened;
  int targets = 0;
  // A browser that reads its commands and never answers one.
  bool mute = false;
  // How often the engine killed the browser's process.
  int kills = 0;

  // Queues a message as a piece of its own.
  void say(const std::string& message) { pieces.push_back(message + '\0'); }

  // The methods of the messages sent from `from` on.
  std::vector<std::string> methods_sent(std::size_t from = 0) const {
    std::vector<std::string> out;
    for (std::size_t i = from; i < sent.size(); ++i) {
      auto v = json::parse(sent[i]);
      out.push_back(v ? v->string_at("method").value_or("?") : "?");
    }
    return out;
  }

  // The browser answers every command at once; attaching gives the session "S-<target id>".
  void answer(const std::string& message) {
    auto command = json::parse(message);
    if (!command) return;
    const auto id = command->integer_at("id");
    const auto method = command->string_at("method").value_or("");
    std::string result = "{}";
    if (auto it = results.find(method); it != results.end()) result = it->second;
    if (method == "Target.attachToTarget") {
      const json::Value* params = command->find("params");
      result = R"({"sessionId":"S-)" + (params ? params->string_at("targetId").value_or("") : "") + "\"}";
    }
    std::string reply = "{\"id\":" + std::to_string(id.value_or(0)) + ",\"result\":" + result;
    if (auto session = command->string_at("sessionId")) reply += ",\"sessionId\":" + json::quote(*session);
    say(reply + "}");
  }

  // A second start of the browser with --app=URL hands the window over: the browser announces a
  // page target "T<n>" for that address.
  void open(const std::vector<std::string>& arguments) {
    for (const auto& a : arguments) {
      if (!a.starts_with("--app=")) continue;
      opened.push_back(a.substr(6));
      say(R"({"method":"Target.targetCreated","params":{"targetInfo":{"targetId":"T)" + std::to_string(++targets) +
          R"(","type":"page","url":)" + json::quote(a.substr(6)) + "}}}");
    }
  }
};

class ScriptedProcess : public engine::BrowserProcess {
 public:
  // `script` is null for a helper start, which has no pipe.
  explicit ScriptedProcess(std::shared_ptr<BrowserScript> script) : script_(std::move(script)) {}
  std::expected<void, std::string> send(std::string_view bytes) override {
    if (!script_) return std::unexpected(std::string("no pipe"));
    std::string message(bytes);
    if (!message.empty() && message.back() == '\0') message.pop_back();
    script_->sent.push_back(message);
    if (!script_->mute) script_->answer(message);
    return {};
  }
  Read receive(std::string& buffer, int) override {
    if (!script_) return Read::Closed;
    if (script_->pieces.empty()) return script_->closed ? Read::Closed : Read::Nothing;
    buffer += script_->pieces.front();
    script_->pieces.pop_front();
    return Read::Data;
  }
  void close_pipe() override {}
  bool wait_exit(int) override { return true; }
  void kill() override {
    if (script_) ++script_->kills;
  }
  std::int64_t pid() const override { return 4242; }

 private:
  std::shared_ptr<BrowserScript> script_;
};

// What the engine asked of the window system. Windows are found as soon as they are tracked.
struct DecoratorRecord {
  std::vector<std::string> tracked, untracked;
  std::map<std::string, std::pair<int, int>> min_sizes;
  std::optional<std::pair<int, int>> window_size = std::pair{1296, 839};
  // Set when the window system has gone, with the reason it gives.
  std::optional<std::string> lost;
};

class RecordingDecorator : public engine::WindowDecorator {
 public:
  explicit RecordingDecorator(std::shared_ptr<DecoratorRecord> record) : record_(std::move(record)) {}
  void track(const std::string& label, const std::string&, engine::Decoration) override {
    record_->tracked.push_back(label);
    live_.insert(label);
  }
  void untrack(const std::string& label) override {
    record_->untracked.push_back(label);
    live_.erase(label);
  }
  bool found(const std::string& label) const override { return live_.contains(label); }
  std::optional<std::pair<int, int>> window_size(const std::string&) override { return record_->window_size; }
  void set_min_size(const std::string& label, std::pair<int, int> size) override { record_->min_sizes[label] = size; }
  void pump() override {}
  std::optional<std::string> lost() override { return record_->lost; }

 private:
  std::shared_ptr<DecoratorRecord> record_;
  std::set<std::string> live_;
};

// What the engine reported, one line an event.
struct EventLog : engine::EngineListener {
  std::vector<std::string> events;
  void engine_ready() override { events.push_back("ready"); }
  void engine_window_closed(const std::string& label) override { events.push_back("closed " + label); }
  void engine_ended(const std::string& reason, bool expected) override {
    events.push_back("ended (" + std::string(expected ? "expected" : "unexpected") + "): " + reason);
  }
  void engine_failed(const std::string& reason) override { events.push_back("failed: " + reason); }
};

// A started engine over the script; a mute browser answers nothing.
struct ScriptedEngine {
  explicit ScriptedEngine(bool mute = false, int first_answer_limit_ms = engine::browser_first_answer_limit_ms) {
    script->mute = mute;
    engine::EnginePlatform platform;
    platform.open_window_system = [record = decorator]() -> std::expected<std::unique_ptr<engine::WindowDecorator>, std::string> {
      return std::make_unique<RecordingDecorator>(record);
    };
    platform.find_browser = []() -> std::expected<os::Path, std::string> { return os::from_utf8("/stand-in/browser"); };
    platform.launch_browser = [script = script](const os::Path&, const std::vector<std::string>& arguments, bool with_pipe)
        -> std::expected<std::unique_ptr<engine::BrowserProcess>, std::string> {
      if (with_pipe) return std::make_unique<ScriptedProcess>(script);
      script->open(arguments);
      return std::make_unique<ScriptedProcess>(nullptr);
    };
    engine = engine::make_chromium_engine(context, {}, os::from_utf8("/stand-in/profile"), std::move(platform),
                                          first_answer_limit_ms);
    started = engine->start(log).has_value();
  }

  static engine::WindowSpec window(const std::string& label) {
    engine::WindowSpec spec;
    spec.label = label;
    spec.url = "http://127.0.0.1:3000/";
    spec.title = "Orvik";
    spec.init_scripts = {"window.__started=1"};
    spec.inner_width = 1280;
    spec.inner_height = 800;
    spec.min_inner_width = 980;
    spec.min_inner_height = 660;
    return spec;
  }

  // Opens the window; its target is "T<n>" and its session "S-T<n>", n counting from 1.
  bool open(const std::string& label) { return engine->open_window(window(label)).has_value(); }

  // Turns the engine's loop until it has read everything the script holds.
  void drain() {
    for (int turns = 0; !script->pieces.empty() && turns < 100000; ++turns) engine->do_message_loop_work();
  }

  GeneratedContext context;
  std::shared_ptr<BrowserScript> script = std::make_shared<BrowserScript>();
  std::shared_ptr<DecoratorRecord> decorator = std::make_shared<DecoratorRecord>();
  EventLog log;
  std::unique_ptr<engine::Engine> engine;
  bool started = false;
};

}  // namespace framewell_desktop::webhost::scripted
