// The sidecar start sequence.
#include "sidecars/start.hpp"

#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/path.hpp"
#include "sidecars/data_dir.hpp"
#include "sidecars/environment.hpp"
#include "sidecars/health.hpp"
#include "sidecars/ports.hpp"
#include "sidecars/spawn.hpp"

namespace framewell_desktop {
namespace {

// These are preferences only: pick_port returns another port when one of these cannot be listened
// on, so later steps use the returned values.
constexpr std::uint16_t web_preferred_port = 3000;
constexpr std::uint16_t mcp_preferred_port = 3001;

// Present when it exists and is valid Unicode, as native text.
std::optional<os::Path> env_path(std::string_view name) {
  auto value = os::env_var(name);
  if (!value) return std::nullopt;
  return os::from_utf8(*value);
}

std::expected<os::Path, std::string> default_runtime() {
  auto dir = os::current_exe_dir();
  if (!dir) return std::unexpected(dir.error());
  // The folder query can succeed and still yield no folder; that case gets its own failure text.
  if (!*dir) return std::unexpected(std::string("no exe dir"));
  // The runtime is expected beside the running executable, named framewell-node with the
  // platform's executable suffix.
  os::Path runtime = os::path_join(**dir, "framewell-node" + std::string(os::exe_suffix));
  if (!os::path_exists(runtime)) return std::unexpected("sidecar runtime not found at " + os::to_utf8_lossy(runtime));
  return runtime;
}

std::expected<os::Path, std::string> default_server_root(const webhost::AppHandle& app) {
  auto resources = webhost::resolve_resource_dir(app);
  if (!resources) return std::unexpected(webhost::describe_framework_error(resources.error()));
  os::Path root = os::path_join(*resources, "server");
  // A root is accepted only when it holds server.ts, the script the web sidecar runs.
  if (!os::path_exists(os::path_join(root, "server.ts")))
    return std::unexpected("server resources not found at " + os::to_utf8_lossy(root));
  return root;
}

}  // namespace

std::expected<std::string, std::string> start_sidecars(const webhost::AppHandle& app) {
  // Attach to a server that is already running: the value is used as it is. One that does not
  // make a valid address on 127.0.0.1 is refused where the window opens the address.
  if (auto attach = os::env_var("FRAMEWELL_ATTACH_PORT")) return std::string(loopback_url_prefix) + *attach;

  auto data_dir = resolve_data_dir(app);
  if (!data_dir) return std::unexpected(data_dir.error());
  const std::string data_text = os::path_display_string(*data_dir);
  // Every later use of the data folder starts from its simplified text.
  const os::Path logs = os::path_join(os::from_utf8(data_text), "logs");
  // The folder is created before any spawn because each sidecar's log file is opened inside it.
  if (auto made = os::create_dir_all(logs); !made) return std::unexpected(made.error());

  os::Path runtime;
  // An override is taken without an existence check, so a wrong path shows up as the spawn
  // failure.
  if (auto given = env_path("FRAMEWELL_NODE")) {
    runtime = *given;
  } else {
    auto found = default_runtime();
    if (!found) return std::unexpected(found.error());
    runtime = *found;
  }

  os::Path server_root;
  if (auto given = env_path("FRAMEWELL_SERVER_ROOT")) {
    server_root = *given;
  } else {
    auto found = default_server_root(app);
    if (!found) return std::unexpected(found.error());
    server_root = *found;
  }
  const std::string root_text = os::path_display_string(server_root);
  // The working folder is rebuilt from the same text the environment carries, so both name one
  // place.
  const os::Path root = os::from_utf8(root_text);

  // Both ports are chosen before either sidecar starts, because the one environment gives each
  // sidecar both ports.
  const std::uint16_t web_port = pick_port(web_preferred_port);
  const std::uint16_t mcp_port = pick_port(mcp_preferred_port);
  const SidecarEnvironment env = build_sidecar_environment(web_port, mcp_port, data_text, root_text);

  auto web = spawn_sidecar(runtime, root, "server.ts", env, os::path_join(logs, "server.log"));
  if (!web) return std::unexpected(web.error());
  auto mcp = spawn_sidecar(runtime, root, "scripts/mcp-server.ts", env, os::path_join(logs, "mcp.log"));
  if (!mcp) {
    // The web server is already running, and storing it lets the exit handler end it even though
    // the start failed.
    std::vector<os::ChildProcess> alone;
    alone.push_back(std::move(*web));
    append_sidecars(app, std::move(alone));
    return std::unexpected(mcp.error());
  }

  // Both children are stored whether or not the wait succeeds, so after a timeout or an early exit
  // they are still ended at exit.
  auto health = wait_for_health(web_port, *web, *mcp);
  std::vector<os::ChildProcess> both;
  both.push_back(std::move(*web));
  both.push_back(std::move(*mcp));
  append_sidecars(app, std::move(both));
  if (!health) return std::unexpected(health.error());
  return std::string(loopback_url_prefix) + std::to_string(web_port);
}

}  // namespace framewell_desktop
