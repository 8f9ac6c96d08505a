// An engine that does what each test tells it, and writes every call into a shared log.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "webhost/app_core.hpp"

namespace framewell_desktop::webhost::fake {

// What a fake engine saw; it outlives the engine, which the host discards when the loop ends.
struct FakeRecord {
  int pumps = 0;
  std::vector<engine::WindowSpec> opened;
};

class FakeEngine : public engine::Engine {
 public:
  FakeEngine(std::vector<std::string>& log, FakeRecord& record) : log_(log), record_(record) {}

  std::expected<void, FrameworkError> start(engine::EngineListener& listener) override {
    listener_ = &listener;
    log_.push_back("engine start");
    return {};
  }
  void do_message_loop_work() override {
    ++record_.pumps;
    if (on_pump) on_pump(*listener_, record_.pumps);
  }
  std::expected<void, FrameworkError> open_window(const engine::WindowSpec& spec) override {
    log_.push_back("open " + spec.label);
    record_.opened.push_back(spec);
    if (on_open) on_open(*listener_, spec);
    return {};
  }
  void shutdown() override { log_.push_back("engine shutdown"); }

  std::function<void(engine::EngineListener&, int pump)> on_pump;
  std::function<void(engine::EngineListener&, const engine::WindowSpec&)> on_open;

 private:
  std::vector<std::string>& log_;
  FakeRecord& record_;
  engine::EngineListener* listener_ = nullptr;
};

inline std::string event_name(const AppRunEvent& e) {
  switch (e.kind) {
    case RunEventKind::Exit: return "Exit";
    case RunEventKind::ExitRequested: return "ExitRequested";
    case RunEventKind::Ready: return "Ready";
    case RunEventKind::MainEventsCleared: return "MainEventsCleared";
    case RunEventKind::WindowEvent: return "Window " + e.window_label;
  }
  return "?";
}

}  // namespace framewell_desktop::webhost::fake
