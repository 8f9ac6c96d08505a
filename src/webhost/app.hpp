// The window host's public operations: builder, shell-wide state, build, run loop, windows.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "os/native.hpp"
#include "webhost/context.hpp"
#include "webhost/engine/switches.hpp"
#include "webhost/framework_error.hpp"

namespace framewell_desktop::webhost {

enum class RunEventKind { Exit, ExitRequested, Ready, MainEventsCleared, WindowEvent };

struct AppRunEvent {
  RunEventKind kind;
  std::string window_label;  // for window events
};

class AppCore;  // the host's shared state, defined in the host's sources

// A reference to the running application that can be copied freely.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
  AppCore& core() const { return *core_; }

 private:
  std::shared_ptr<AppCore> core_;
};

// What build_app returns in the browser process; run_app takes it over.
class App {
 public:
  explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
  AppCore& core() const { return *core_; }
  std::shared_ptr<AppCore> share() const { return core_; }

 private:
  std::shared_ptr<AppCore> core_;
};

using SetupHook = std::function<std::expected<void, std::string>(App&)>;
using RunEventHandler = std::function<void(const AppHandle&, AppRunEvent)>;

// Shell-wide state: one value per type, kept until the host discards its state.
struct ManagedValue {
  std::type_index type;
  std::string type_name;
  std::shared_ptr<void> value;
};

struct AppBuilder {
  std::vector<std::vector<EngineSwitch>> switch_groups;
  std::vector<ManagedValue> state;
  SetupHook setup;
};

AppBuilder new_app_builder();
void add_engine_switch_group(AppBuilder& builder, std::vector<EngineSwitch> group);
void set_setup_hook(AppBuilder& builder, SetupHook hook);

// Fatal when a value of the same type is already registered.
void register_managed_value(AppBuilder& builder, ManagedValue value);
void* find_managed_value(const AppHandle& app, std::type_index type, std::string_view type_name);

// The type's full name, as messages print it ("framewell_desktop::Sidecars").
template <class T>
constexpr std::string_view type_full_name() {
  std::string_view f = __PRETTY_FUNCTION__;
  const auto start = f.find("T = ") + 4;
  const auto end = f.find_first_of(";]", start);
  return f.substr(start, end - start);
}

template <class T>
void register_managed_state(AppBuilder& builder, T value) {
  register_managed_value(builder, ManagedValue{std::type_index(typeid(T)), std::string(type_full_name<T>()),
                                               std::make_shared<T>(std::move(value))});
}

template <class T>
T& get_managed_state(const AppHandle& app) {
  return *static_cast<T*>(find_managed_value(app, std::type_index(typeid(T)), type_full_name<T>()));
}

// Builds the application and starts the engine. In an engine subprocess it does not return.
std::expected<App, FrameworkError> build_app(AppBuilder builder, GeneratedContext context);
// Runs the main loop until Exit has been handled.
void run_app(App app, RunEventHandler handler);

AppHandle clone_app_handle(const App& app);

struct InitScript {
  std::string text;
  bool main_frame_only = true;
};

struct WindowRequest {
  std::string label;
  std::string url;  // serialized absolute URL
  std::string title;
  std::vector<InitScript> init_scripts;
  double inner_width = 800, inner_height = 600;
  std::optional<double> min_inner_width, min_inner_height;
};

struct WindowHandle {
  std::string label;
};

std::expected<WindowHandle, FrameworkError> create_webview_window(const AppHandle& app, WindowRequest request);

// The per-user roaming application-data folder joined with the application identifier.
std::expected<os::Path, FrameworkError> resolve_app_data_dir(const AppHandle& app);
// The per-user local application-data folder joined with the application identifier.
std::expected<os::Path, FrameworkError> resolve_app_local_data_dir(const AppHandle& app);
// The folder that holds the program's resources: the executable's folder.
std::expected<os::Path, FrameworkError> resolve_resource_dir(const AppHandle& app);

// The shell's fatal path: writes the message to standard error and exits with code 101.
[[noreturn]] void fatal_error(std::string_view message);

// An application handle over the given builder and configuration without any engine, for code
// that needs shell-wide state and folders but no window (tests of the shell's own operations).
AppHandle make_engineless_app_handle(AppBuilder builder, GeneratedContext context);

}  // namespace framewell_desktop::webhost
