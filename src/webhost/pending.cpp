// Operations of the host whose engine-backed forms are still to come.
#include "webhost/app_core.hpp"

namespace framewell_desktop::webhost {

std::string describe_framework_error(const FrameworkError& error) {
  if (error.kind == FrameworkError::Kind::UnknownPath) return "unknown path";
  return error.detail;
}

std::expected<App, FrameworkError> build_app(AppBuilder builder, GeneratedContext context) {
  return std::unexpected(FrameworkError{FrameworkError::Kind::EngineStart, "no engine available"});
}

void run_app(App app, RunEventHandler handler) {}

std::expected<WindowHandle, FrameworkError> create_webview_window(const AppHandle&, WindowRequest) {
  return std::unexpected(FrameworkError{FrameworkError::Kind::Engine, "no engine available"});
}

}  // namespace framewell_desktop::webhost
