// The setup step: starts the local server and opens window "main" on the editor or error page.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "os/native.hpp"
#include "webhost/app.hpp"

namespace framewell_desktop::app {

std::expected<void, std::string> setup_app(webhost::App& app);

// The operations the setup step hands its work to; setup_app uses resolve_data_dir,
// start_sidecars, create_main_window and end_stored_sidecars, tests put recorders in their place.
struct SetupOperations {
  std::function<std::expected<os::Path, std::string>(const webhost::AppHandle&)> resolve_data_dir;
  std::function<std::expected<std::string, std::string>(const webhost::AppHandle&)> start_sidecars;
  std::function<std::expected<void, std::string>(const webhost::AppHandle&, std::string_view)> create_main_window;
  std::function<void(const webhost::AppHandle&)> end_stored_sidecars;
};

// The step's sequence over the given operations. When window "main" cannot be opened, the
// sidecars already stored are ended before the failure is returned, since the window host ends
// the process on it and no Exit event would reach them.
std::expected<void, std::string> run_setup(const webhost::AppHandle& app, const SetupOperations& operations);

// "&", "<" and ">" as entities, the ampersand first; nothing else changes.
std::string html_escape(std::string_view text);

// "data:text/html;charset=utf-8," and the page's bytes, every byte outside A-Z a-z 0-9 - . _ ~
// as "%XX" with upper-case hex.
std::string to_data_url(std::string_view page);

// The one-line page shown when the local server cannot be started; both texts are escaped here.
std::string startup_error_page(std::string_view failure_text, std::string_view log_folder);

}  // namespace framewell_desktop::app
