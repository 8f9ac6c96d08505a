// The setup step and the error page shown when the local server cannot be started.
#include "app/setup.hpp"

#include <cstdio>

#include "app/main_window.hpp"
#include "os/path.hpp"
#include "sidecars/data_dir.hpp"
#include "sidecars/record.hpp"
#include "sidecars/start.hpp"

namespace framewell_desktop::app {

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string to_data_url(std::string_view page) {
  static constexpr std::string_view prefix = "data:text/html;charset=utf-8,";
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  // Three bytes per input byte is the longest result, so encoding never reallocates.
  out.reserve(prefix.size() + 3 * page.size());
  out += prefix;
  for (const char c : page) {
    const auto b = static_cast<unsigned char>(c);
    const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                            b == '-' || b == '.' || b == '_' || b == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 0xF];
    }
  }
  return out;
}

std::string startup_error_page(std::string_view failure_text, std::string_view log_folder) {
  std::string page =
      "<!doctype html><meta charset=utf-8><title>Orvik Video Editor</title>"
      "<body style='font-family:system-ui;margin:2rem;max-width:60rem'>"
      "<h2>로컬 편집 서버를 시작하지 못했습니다</h2><pre style='white-space:pre-wrap'>";
  page += html_escape(failure_text);
  page += "</pre><p>로그 위치: <code>";
  page += html_escape(log_folder);
  page += "</code></p></body>";
  return page;
}

std::expected<void, std::string> run_setup(const webhost::AppHandle& app, const SetupOperations& operations) {
  // Worked out before the start so the page can name it; a data folder that cannot be
  // resolved is the start's failure to report, not this one's.
  const auto data_dir = operations.resolve_data_dir(app);
  const os::Path log_folder = data_dir ? os::path_join(*data_dir, "logs") : os::Path(os::from_utf8("."));

  auto address = operations.start_sidecars(app);
  std::expected<void, std::string> opened;
  if (address) {
    opened = operations.create_main_window(app, *address);
  } else {
    // Written before the window is requested; without a standard error the line is simply lost.
    const std::string line = "[framewell-desktop] " + address.error() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);

    const std::string page = startup_error_page(address.error(), os::to_utf8_lossy(log_folder));
    opened = operations.create_main_window(app, to_data_url(page));
  }
  // A failed step ends the process; the sidecars go first, as they would at Exit.
  if (!opened) operations.end_stored_sidecars(app);
  return opened;
}

std::expected<void, std::string> setup_app(webhost::App& app) {
  const webhost::AppHandle handle = webhost::clone_app_handle(app);
  return run_setup(handle, SetupOperations{
                               [](const webhost::AppHandle& a) { return resolve_data_dir(a); },
                               [](const webhost::AppHandle& a) { return start_sidecars(a); },
                               [](const webhost::AppHandle& a, std::string_view address) {
                                 return create_main_window(a, address);
                               },
                               [](const webhost::AppHandle& a) { end_stored_sidecars(a); },
                           });
}

}  // namespace framewell_desktop::app
