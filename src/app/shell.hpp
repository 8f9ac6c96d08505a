// The shell's main sequence: process preparation, window-host assembly and the main loop.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webhost/app.hpp"

namespace framewell_desktop::app {

// The user agent of every page, also on Windows: a desktop Linux browser and the product token.
inline constexpr std::string_view shell_user_agent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/144.0.0.0 Safari/537.36 "
    "OrvikDesktop/0.1";

// The one switch group that the shell hands to the window host.
std::vector<webhost::EngineSwitch> engine_switches();

// The configuration thread's result slot: empty until the thread has ended.
using ContextSlot = std::optional<std::expected<webhost::GeneratedContext, std::string>>;

webhost::GeneratedContext make_generated_context();
// The configuration thread's body: runs `make` (make_generated_context in the shell); a failure
// inside is caught here and kept in the slot.
void context_thread_main(ContextSlot& slot,
                         const std::function<webhost::GeneratedContext()>& make = make_generated_context);

// The window host's operations from the configuration on; tests put stand-ins in their place.
struct ShellSteps {
  std::function<webhost::GeneratedContext()> make_context = make_generated_context;
  std::function<std::expected<webhost::App, webhost::FrameworkError>(webhost::AppBuilder, webhost::GeneratedContext)>
      build_app = webhost::build_app;
  std::function<void(webhost::App, webhost::RunEventHandler)> run_app = webhost::run_app;
};

// Everything after the process preparation: assembly, the configuration thread, build and main
// loop. Returns the exit code: 0 after the loop, 101 when the configuration cannot be created
// (one untagged line on standard error, nothing of the engine started); the other failures are
// fatal (exit code 101).
int assemble_and_run(const ShellSteps& steps = {});

// Runs the whole shell and returns the process's exit code.
int shell_main();

}  // namespace framewell_desktop::app
