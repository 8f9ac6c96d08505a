// Window "main": request building and the diagnostic initialization scripts.
#include "app/main_window.hpp"

#include "app/codec_probe.hpp"
#include "os/env.hpp"
#include "webhost/json.hpp"
#include "webhost/url.hpp"

namespace framewell_desktop::app {

std::expected<webhost::WindowRequest, std::string> main_window_request(std::string_view address) {
  // Only the attach port can make the editor's address unparsable; refusing it here ends the
  // shell with a readable message instead of opening a window on nothing.
  auto url = webhost::parse_url(address);
  if (!url) return std::unexpected("invalid editor address " + std::string(address) + ": " + url.error());
  // The attach value follows "http://127.0.0.1:" unchecked, so "80@example.com" turns the loopback
  // address into a user name and sends the window, with every permission granted, to another
  // host. Whatever the window opens that is not the error page must stay on this machine.
  if (url->scheme != "data" &&
      (url->host != "127.0.0.1" || !url->username.empty() || !url->password.empty()))
    return std::unexpected("invalid editor address " + std::string(address) +
                           ": the address must name a port on 127.0.0.1");

  webhost::WindowRequest request;
  request.label = main_window_label;
  request.url = url->serialize();
  request.title = main_window_title;
  if (const auto media = os::env_var("FRAMEWELL_DIAG_MP4")) {
    request.init_scripts.push_back({"window.__FWDIAG_MP4=" + webhost::json::quote(*media) + ";", true});
  }
  if (os::env_var("FRAMEWELL_DIAG")) {
    request.init_scripts.push_back({std::string(codec_probe_script()), true});
  }
  request.inner_width = 1440;
  request.inner_height = 900;
  request.min_inner_width = 960;
  request.min_inner_height = 600;
  return request;
}

std::expected<void, std::string> create_main_window(const webhost::AppHandle& app, std::string_view address) {
  auto request = main_window_request(address);
  if (!request) return std::unexpected(std::move(request.error()));
  // The host keeps the window until the user closes it; its handle is not needed here.
  if (auto window = webhost::create_webview_window(app, std::move(*request)); !window) {
    return std::unexpected(webhost::describe_framework_error(window.error()));
  }
  return {};
}

}  // namespace framewell_desktop::app
