// The shell's main sequence: preparation, window-host assembly, the configuration thread, build
// and the main loop.
#include "app/shell.hpp"

#include <cstdio>
#include <exception>

#include "app/generated_context.hpp"
#include "app/setup.hpp"
#include "app/startup.hpp"
#include "os/thread.hpp"
#include "sidecars/record.hpp"

namespace framewell_desktop::app {

namespace {
// 8 * 1024 * 1024 = 8,388,608 bytes, the 8MiB named in the thread-creation failure message.
constexpr std::size_t config_thread_stack = std::size_t{8} * 1024 * 1024;
constexpr std::string_view config_thread_name = "create-gen-ctx";
}  // namespace

std::vector<webhost::EngineSwitch> engine_switches() {
  return {
      {"--autoplay-policy", "no-user-gesture-required"},
      {"--enable-wayland-ime", std::nullopt},
      {"--user-agent", std::string(shell_user_agent)},
  };
}

webhost::GeneratedContext make_generated_context() { return generated_context(); }

// Every exception, typed or not, becomes text in the slot, so nothing escapes the thread body and
// the slot is filled on each path.
void context_thread_main(ContextSlot& slot, const std::function<webhost::GeneratedContext()>& make) {
  try {
    slot = make();
  } catch (const std::exception& e) {
    slot = std::unexpected(std::string(e.what()));
  } catch (...) {
    slot = std::unexpected(std::string("unknown error"));
  }
}

int assemble_and_run(const ShellSteps& steps) {
  webhost::AppBuilder builder = webhost::new_app_builder();
  webhost::add_engine_switch_group(builder, engine_switches());
  webhost::register_managed_state(builder, Sidecars{});
  webhost::set_setup_hook(builder, setup_app);

  ContextSlot slot;
  // The thread is joined before this returns, so the slot is read below without a lock, and the
  // references the lambda captures outlive the thread.
  auto ran = os::run_thread_and_join(config_thread_stack, config_thread_name,
                                     [&slot, &steps] { context_thread_main(slot, steps.make_context); });
  if (!ran) webhost::fatal_error("unable to create thread with 8MiB stack: " + ran.error());
  // Covers an empty slot and a stored error alike; either one returns 101 before build_app is
  // called.
  if (!slot || !*slot) {
    const std::string why = slot ? slot->error() : "the thread left no result";
    std::fprintf(stderr, "failed to create the generated context: %s\n", why.c_str());
    std::fflush(stderr);
    return 101;
  }

  // The builder already holds the switches, the Sidecars state and the setup hook; the context is
  // moved out of the slot.
  auto app = steps.build_app(std::move(builder), std::move(**slot));
  if (!app) webhost::fatal_error("building the application failed: " + webhost::describe_framework_error(app.error()));
  steps.run_app(std::move(*app), handle_run_event);
  return 0;
}

int shell_main() {
  // Runs first, so the working folder and the variables it sets are in place before any window
  // host object is made.
  prepare_process();
  return assemble_and_run();
}

}  // namespace framewell_desktop::app
