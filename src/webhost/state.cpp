// Builder assembly, shell-wide state by type identity, and the fatal-error path.
#include <cstdio>
#include <cstdlib>

#include "webhost/app_core.hpp"

namespace framewell_desktop::webhost {

// Writes the message with an explicit length, so it needs no terminating null, flushes stderr and
// ends the process with status 101; it does not return.
void fatal_error(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::exit(101);
}

AppBuilder new_app_builder() { return AppBuilder{}; }

void add_engine_switch_group(AppBuilder& builder, std::vector<EngineSwitch> group) {
  builder.switch_groups.push_back(std::move(group));
}

void set_setup_hook(AppBuilder& builder, SetupHook hook) { builder.setup = std::move(hook); }

// A second registration for a type already present ends the process, so through this function each
// type gets at most one entry in builder.state and the first one registered is kept.
void register_managed_value(AppBuilder& builder, ManagedValue value) {
  for (const auto& existing : builder.state) {
    if (existing.type == value.type) {
      const std::string name = value.type_name;
      value.value.reset();  // the offered value is disposed of before the process ends
      fatal_error("state for type '" + name + "' is already being managed");
    }
  }
  builder.state.push_back(std::move(value));
}

// The lock covers only the scan; the pointer is handed back after it is released. No match ends
// the process instead of returning null, so callers never receive nullptr.
void* find_managed_value(const AppHandle& app, std::type_index type, std::string_view type_name) {
  AppCore& core = app.core();
  void* found = nullptr;
  {
    std::lock_guard lock(core.state_lock);
    for (const auto& v : core.builder.state)
      if (v.type == type) found = v.value.get();
  }
  if (found == nullptr) fatal_error("state() called before manage() for " + std::string(type_name));
  return found;
}

AppHandle clone_app_handle(const App& app) { return AppHandle(app.share()); }

AppHandle make_engineless_app_handle(AppBuilder builder, GeneratedContext context) {
  return AppHandle(std::make_shared<AppCore>(std::move(builder), std::move(context)));
}

}  // namespace framewell_desktop::webhost
