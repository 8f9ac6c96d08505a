// The sidecars' environment: addresses, folders, switched-off services, proxy codec and search path.
#include "sidecars/environment.hpp"

#include <algorithm>
#include <string_view>

#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/native.hpp"
#include "os/path.hpp"
#include "text/utf.hpp"
#include "webhost/engine_env.hpp"

namespace framewell_desktop {
namespace {

// This folder is created under the system temp folder and handed to the sidecars as TMPDIR.
constexpr std::string_view temp_folder_name = "orvik-framewell";
constexpr std::string_view codec_marker_name = "codecs.marker";
constexpr std::string_view proprietary_codecs_token = "proprietary_codecs=true";
constexpr std::string_view compositor_prefix = "compositor-";
#ifdef _WIN32
constexpr std::string_view headless_browser_relative =
    "node_modules/.remotion/chrome-headless-shell/win64/chrome-headless-shell-win64/chrome-headless-shell.exe";
#else
constexpr std::string_view headless_browser_relative =
    "node_modules/.remotion/chrome-headless-shell/linux64/chrome-headless-shell-linux64/chrome-headless-shell";
#endif

// The platform's executable suffix is appended to the ffmpeg name.
std::string ffmpeg_file_name() { return "ffmpeg" + std::string(os::exe_suffix); }

// The token counts only as a whole piece between White_Space characters.
bool holds_token(std::string_view text, std::string_view token) {
  // "a proprietary_codecs=true b" holds the token, but "proprietary_codecs=true," does not.
  const auto pieces = text::split_at_white_space(text);
  return std::ranges::find(pieces, token) != pieces.end();
}

// "h264" when the engine runtime's marker file names the proprietary codecs, else "vp9".
std::string proxy_codec() {
  // A missing variable, an unreadable marker or a marker that is not valid UTF-8 each fall back to
  // "vp9".
  const auto runtime = os::env_var(webhost::engine_runtime_variable);
  if (!runtime) return "vp9";
  const auto marker = os::read_file(os::path_join(os::from_utf8(*runtime), codec_marker_name));
  if (!marker || !text::is_valid_utf8(*marker)) return "vp9";
  return holds_token(*marker, proprietary_codecs_token) ? "h264" : "vp9";
}

// The first compositor folder, in listing order, that holds ffmpeg.
std::optional<os::Path> find_compositor(const os::Path& server_root) {
  auto listing = os::read_dir_owned(os::path_join(server_root, "node_modules/@remotion"));
  if (!listing) return std::nullopt;
  while (auto entry = listing->next()) {
    // A failed entry stops the search with no result rather than being skipped.
    if (!*entry) return std::nullopt;  // a listing that breaks off ends the walk
    const os::DirEntry& e = **entry;
    // The names are converted lossily, so a folder name that is not valid Unicode can still be
    // tested for the prefix.
    if (!os::to_utf8_lossy(e.name).starts_with(compositor_prefix)) continue;
    if (os::path_exists(os::path_join(e.path, ffmpeg_file_name()))) return e.path;
  }
  return std::nullopt;
}

// The order is: ffmpeg beside the server root first, then the shell's PATH, then the compositor
// folder last. For a root C:\app\server this gives
// C:\app\ffmpeg;<PATH>;C:\app\server\node_modules\@remotion\compositor-..., so the sibling ffmpeg
// wins over any on PATH.
std::string search_path(const os::Path& server_root) {
  std::string out;
  if (const auto parent = os::path_parent(server_root)) {
    const os::Path ffmpeg_folder = os::path_join(*parent, "ffmpeg");
    if (os::path_exists(os::path_join(ffmpeg_folder, ffmpeg_file_name()))) {
      out = os::to_utf8_lossy(ffmpeg_folder);
      out.push_back(os::search_path_separator);
    }
  }
  // The shell's own search path always takes its place, even when empty.
  out += os::env_var("PATH").value_or("");
  if (const auto compositor = find_compositor(server_root)) {
    out.push_back(os::search_path_separator);
    out += os::to_utf8_lossy(*compositor);
  }
  return out;
}

}  // namespace

SidecarEnvironment build_sidecar_environment(std::uint16_t web_port, std::uint16_t mcp_port,
                                             const std::string& data_dir_text,
                                             const std::string& server_root_text) {
  // If the folder cannot be created, startup still continues.
  const os::Path temp = os::path_join(os::temp_dir(), temp_folder_name);
  (void)os::create_dir_all(temp);  // the sidecars cope with a missing folder; the start goes on

  // The data and server folders arrive as UTF-8 text and are turned into native paths here.
  const os::Path data_dir = os::from_utf8(data_dir_text);
  const os::Path server_root = os::from_utf8(server_root_text);
  const std::string web = std::to_string(web_port);
  const std::string mcp = std::to_string(mcp_port);
  // The base URL is the loopback prefix followed by the web port's digits, and several variables
  // below share it.
  const std::string base_url = std::string(loopback_url_prefix) + web;

  // Some values appear under more than one name, so each sidecar finds the value under the name it
  // reads. The managed-process and GPU queue switches are given as "false".
  SidecarEnvironment env{
      {"NODE_ENV", "production"},
      {"HOST", "127.0.0.1"},
      {"MCP_HOST", "127.0.0.1"},
      {"PORT", web},
      {"FRAMEWELL_PORT", web},
      {"MCP_PORT", mcp},
      {"FRAMEWELL_MCP_PORT", mcp},
      {"FRAMEWELL_BASE_URL", base_url},
      {"FRAMEWELL_INTERNAL_WEB_URL", base_url},
      {"FRAMEWELL_WEB_URL", base_url},
      {"APP_ORIGIN", base_url},
      {"FRAMEWELL_DATA_DIR", data_dir_text},
      {"DATABASE_URL", os::to_utf8_lossy(os::path_join(data_dir, "database.sqlite"))},
      {"FRAMEWELL_COMFYUI_MANAGED_PROCESS", "false"},
      {"FRAMEWELL_GPU_QUEUE_ENABLED", "false"},
      {"FRAMEWELL_MCP_AUTO_GPU_QUEUE", "false"},
      {"TMPDIR", os::to_utf8_lossy(temp)},
      {"FRAMEWELL_PROXY_CODEC", proxy_codec()},
      {"PATH", search_path(server_root)},
  };

  const os::Path browser = os::path_join(server_root, headless_browser_relative);
  // REMOTION_BROWSER_EXECUTABLE is added only when the bundled headless browser actually exists at
  // that path.
  if (os::path_exists(browser)) env.emplace_back("REMOTION_BROWSER_EXECUTABLE", os::to_utf8_lossy(browser));
  return env;
}

}  // namespace framewell_desktop
