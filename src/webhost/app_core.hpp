// The host's shared application state (internal to src/webhost).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "webhost/app.hpp"
#include "webhost/engine/engine.hpp"

namespace framewell_desktop::webhost {

class AppCore : public std::enable_shared_from_this<AppCore>, public engine::EngineListener {
 public:
  AppCore(AppBuilder builder, GeneratedContext context)
      : builder(std::move(builder)), context(std::move(context)), main_thread(std::this_thread::get_id()) {}

  AppBuilder builder;
  GeneratedContext context;
  std::thread::id main_thread;
  std::mutex state_lock;  // guards builder.state during registration and lookup

  std::unique_ptr<engine::Engine> engine;
  std::set<std::string> windows;  // labels of the open windows

  // Raises a run event: delivered at once when no other delivery is in progress and the loop
  // runs, else queued. Exit always goes through the queue.
  void raise(AppRunEvent event);
  // The loop of run_app, over whatever engine this core holds.
  void run(RunEventHandler handler);

  void engine_ready() override;
  void engine_window_closed(const std::string& label) override;
  void engine_ended(const std::string& reason, bool expected) override;
  void engine_failed(const std::string& reason) override;

 private:
  void deliver(AppRunEvent event);
  void after_window_gone();
  // The engine is gone: each of its open windows is reported closed.
  void windows_gone();
  // Exit requested, once: the last window has gone, or the session asked the program to quit.
  void request_exit();

  std::deque<AppRunEvent> queue_;
  RunEventHandler handler_;
  bool delivering_ = false;
  bool setup_done_ = false;
  bool ready_seen_ = false;
  bool exit_requested_ = false;
  bool engine_gone_ = false;
  // Why the program fails once it has ended in order (the engine could not go on).
  std::optional<std::string> failure_;
};

// Builds the application over the engine that `make_engine` makes (tests give a fake one).
using EngineFactory =
    std::function<std::expected<std::unique_ptr<engine::Engine>, FrameworkError>(AppCore& core)>;
std::expected<App, FrameworkError> build_app_with(AppBuilder builder, GeneratedContext context,
                                                  const EngineFactory& make_engine);

// True when this process is one of the engine's subprocesses (its type switch is on the command line).
bool is_engine_subprocess();

}  // namespace framewell_desktop::webhost
