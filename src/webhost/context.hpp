// The window host's compiled-in configuration record and the types it is made of.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "webhost/glob.hpp"
#include "webhost/semver.hpp"

namespace framewell_desktop::webhost {

struct IconImage {
  std::span<const std::uint8_t> rgba;  // 4 bytes a pixel, straight alpha, rows top to bottom
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct CspHashEntry {
  enum class Kind { Script, Style } kind;
  std::string_view hash;
};

// The compiled-in frontend files, served to pages of the host's own origin.
class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  // Called once when the engine is ready, before the setup step.
  virtual void asset_prepare() const = 0;
  // A fresh copy of the bytes stored under exactly this key, or nothing.
  virtual std::optional<std::vector<std::uint8_t>> asset_lookup(std::string_view key) const = 0;
  // Every (key, bytes) pair in stored order, both borrowed from the program's read-only data.
  virtual std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> asset_entries() const = 0;
  // The global hashes, then those stored for this page.
  virtual std::vector<CspHashEntry> asset_csp_hashes(std::string_view page_key) const = 0;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

// A window the host would open by itself when the engine is ready.
struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  double inner_width = 800, inner_height = 600;
};

// How page-to-native messages travel: plainly, or through an isolating frame.
enum class MessagePattern { Plain, Isolation };

struct ShellConfig {
  // identity
  std::string product_name;
  std::string version;
  std::string identifier;  // names the per-user data and engine-cache folders

  // app
  std::vector<WindowConfig> windows;        // opened by the host at start
  std::optional<std::string> tray_icon;
  std::array<std::uint8_t, 3> app_flags{};  // trailing flags of the app section; nothing reads them

  // security
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  std::vector<std::pair<std::string, std::string>> extra_headers;
  std::vector<std::string> capabilities;
  bool asset_protocol_enabled = false;
  std::vector<std::string> asset_protocol_scope;
  bool disable_csp_rewriting = false;
  MessagePattern message_pattern = MessagePattern::Plain;
  bool freeze_prototype = false;

  // build
  std::string frontend_dist;  // a folder path, not an address
  std::optional<std::string> dev_url;
  std::optional<std::string> runner;
  std::optional<std::string> before_dev_command, before_build_command, before_bundle_command;

  // packaging
  std::vector<std::string> bundle_icons;
  std::vector<std::string> external_bins;

  // plugins: settings by plugin name
  std::map<std::string, std::string> plugin_settings;
};

// Which pages a grant admits: those the host serves itself, or remote pages whose address
// matches a pattern.
struct LocalContent {
  friend bool operator==(const LocalContent&, const LocalContent&) = default;
};
struct RemoteContent {
  GlobPattern address;
  friend bool operator==(const RemoteContent&, const RemoteContent&) = default;
};
using ExecutionContext = std::variant<LocalContent, RemoteContent>;

// One permission for a command: the calling window's or webview's label must match one of the
// patterns, and the page must be of the given kind.
struct CommandGrant {
  std::optional<std::uint64_t> scope_id;
  std::vector<GlobPattern> window_patterns;
  std::vector<GlobPattern> webview_patterns;
  ExecutionContext context = LocalContent{};
  friend bool operator==(const CommandGrant&, const CommandGrant&) = default;
};

using CommandTable = std::map<std::string, std::vector<CommandGrant>>;  // ordered by key bytes

// The values a command may and may not act on, each as JSON text.
struct CommandScope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct CommandAuthority {
  CommandTable allowed_commands;
  CommandTable denied_commands;
  std::map<std::uint64_t, CommandScope> command_scopes;
  std::map<std::string, CommandScope> global_scopes;
  std::map<std::uint64_t, CommandScope> command_scope_cache;
  // When off, commands without the "plugin:" prefix bypass the tables.
  bool app_command_check = false;
};

struct GeneratedContext {
  ShellConfig config;
  PackageInfo package_info;
  std::optional<IconImage> app_icon;
  IconImage default_window_icon;
  CommandAuthority authority;
  std::shared_ptr<const AssetProvider> assets;
  std::optional<std::string> global_api_script;  // installed into pages when present
};

}  // namespace framewell_desktop::webhost
