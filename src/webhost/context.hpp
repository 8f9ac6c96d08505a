// The window host's compiled-in configuration record and the types it is made of.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace framewell_desktop::webhost {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;  // identifiers after "-"
  std::vector<std::string> build;        // identifiers after "+"
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

struct IconImage {
  std::span<const std::uint8_t> rgba;  // straight alpha, rows top to bottom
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
  virtual void asset_prepare() const = 0;
  virtual std::optional<std::vector<std::uint8_t>> asset_lookup(std::string_view key) const = 0;
  virtual std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> asset_entries() const = 0;
  virtual std::vector<CspHashEntry> asset_csp_hashes(std::string_view page_key) const = 0;
};

// A parsed glob pattern ("*", "?", "[...]" and literal text), matched against a label.
class GlobPattern;  // defined in webhost/glob.hpp

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

struct ShellConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  // The remaining settings hold the host's defaults; see app/generated_context.cpp.
  std::string frontend_dist = "shell";
  std::vector<std::string> bundle_icons;
  std::vector<std::string> external_bins;
  bool with_global_api = false;
  bool freeze_prototype = false;
  std::optional<std::string> csp;
};

// Command permissions of pages (filled in by the command-grant work).
struct CommandAuthority {};

struct GeneratedContext {
  ShellConfig config;
  PackageInfo package_info;
  std::optional<IconImage> app_icon;
  IconImage default_window_icon;
  CommandAuthority authority;
  std::shared_ptr<const AssetProvider> assets;
};

}  // namespace framewell_desktop::webhost
