// The shell's main sequence: process preparation, window-host assembly and the main loop.
#pragma once

#include <expected>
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
// The configuration thread's body: a failure inside is caught here and kept in the slot.
void context_thread_main(ContextSlot& slot);

// Runs the whole shell and returns the process's exit code.
int shell_main();

}  // namespace framewell_desktop::app
