// The engine's view of the application: files, permissions and the built-in commands.
#include "webhost/engine_host.hpp"

#include <string>
#include <utility>

#include "webhost/acl.hpp"
#include "webhost/engine/engine.hpp"
#include "webhost/engine/platform.hpp"

namespace framewell_desktop::webhost {
namespace {

// Gives "major.minor.patch", then the pre-release identifiers after "-" and the build identifiers
// after "+", each list joined by "."; for 1.2.3 with pre-release {"beta","2"} and build {"7"} this
// gives "1.2.3-beta.2+7".
std::string semver_text(const SemVer& v) {
  std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  for (std::size_t i = 0; i < v.pre_release.size(); ++i) out += (i ? "." : "-") + v.pre_release[i];
  for (std::size_t i = 0; i < v.build.size(); ++i) out += (i ? "." : "+") + v.build[i];
  return out;
}

}  // namespace

engine::EngineHost engine_host(const GeneratedContext& context) {
  // Every lambda captures only this pointer, so all copies of the returned host read the one
  // context and see its current values on each call.
  const GeneratedContext* c = &context;
  return engine::EngineHost{
      .asset = [c](std::string_view path) -> std::optional<std::vector<std::uint8_t>> {
        // A context without embedded assets answers every path as absent, the same as a missing
        // file.
        if (!c->assets) return std::nullopt;
        return c->assets->asset_lookup(path);
      },
      .permit = [c](std::string_view command, std::string_view window_label, bool local_content) {
        // The page's window and its webview carry the same label in this host.
        return check_command(c->authority, command, window_label, window_label, local_content);
      },
      .answer = [c](std::string_view command) -> std::expected<json::Value, std::string> {
        // Only these three built-in commands are answered here; any other name comes back as an
        // error that quotes the command.
        if (command == "plugin:app|name") return json::Value(c->package_info.name);
        if (command == "plugin:app|version") return json::Value(semver_text(c->package_info.version));
        if (command == "plugin:app|identifier") return json::Value(c->config.identifier);
        return std::unexpected("Command " + std::string(command) + " is not available in this host");
      },
      .window_class = [c] { return engine::WindowClass{c->config.identifier, c->package_info.name}; },
  };
}

}  // namespace framewell_desktop::webhost

namespace framewell_desktop::webhost::engine {

// Builds the host from the context with engine_host and forwards everything else unchanged, so the
// context must outlive the engine this returns.
std::unique_ptr<Engine> make_chromium_engine(const GeneratedContext& context, std::vector<std::string> arguments,
                                             os::Path user_data_dir, EnginePlatform platform,
                                             int first_answer_limit_ms) {
  return make_chromium_engine(engine_host(context), std::move(arguments), std::move(user_data_dir),
                              std::move(platform), first_answer_limit_ms);
}

}  // namespace framewell_desktop::webhost::engine
