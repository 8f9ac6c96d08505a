// Window "main": the shell's only window, on the editor's address or the error page.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "webhost/app.hpp"

namespace framewell_desktop::app {

inline constexpr std::string_view main_window_label = "main";
inline constexpr std::string_view main_window_title = "Orvik Video Editor 0.1.1";

// The request for window "main" on the address, with the diagnostic scripts that
// FRAMEWELL_DIAG_MP4 and FRAMEWELL_DIAG ask for. Fails when the address is not an absolute URL,
// or when it is not a data: URL and does not keep host 127.0.0.1 without a user name or password.
std::expected<webhost::WindowRequest, std::string> main_window_request(std::string_view address);

// Opens window "main"; the failure is the address's parse failure or the window host's text.
std::expected<void, std::string> create_main_window(const webhost::AppHandle& app, std::string_view address);

}  // namespace framewell_desktop::app
