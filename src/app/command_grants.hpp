// The grants of the window host's built-in commands: local content in window "main" only.
#pragma once

#include <string_view>

#include "app/main_window.hpp"
#include "webhost/context.hpp"

namespace framewell_desktop::app {

// The label pattern every grant carries: the main window's label, which as a pattern matches
// only itself.
inline constexpr std::string_view main_window_pattern = main_window_label;

// The table with every key granted to local content in windows whose label matches
// `window_pattern`. Throws GeneratedContextError (app/generated_context.hpp) when the pattern
// does not parse.
webhost::CommandTable command_grant_table(std::string_view window_pattern = main_window_pattern);

}  // namespace framewell_desktop::app
