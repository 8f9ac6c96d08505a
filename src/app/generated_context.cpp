// Assembly of the shell's compiled-in configuration.
#include "app/generated_context.hpp"

#include <memory>

#include "app/assets.hpp"
#include "app/command_grants.hpp"
#include "webhost/semver.hpp"

namespace framewell_desktop::app {
namespace {

// Written by scripts/make-icons next to icons/icon.ico and compiled in (cmake/resources.cmake).
#include "app/window_icon_rgba.inc"

constexpr std::string_view package_description =
    "Desktop shell of Orvik Video Editor: a webhost window on the Chromium Embedded Framework "
    "with a Node sidecar serving the editor";
constexpr std::string_view package_name = "framewell-desktop";

}  // namespace

// Spans the compiled-in array directly. The icon built below declares it 32 by 32, which at four
// bytes per pixel needs 32 * 32 * 4 = 4,096 bytes.
std::span<const std::uint8_t> window_icon_pixels() { return {window_icon_rgba, sizeof window_icon_rgba}; }

webhost::GeneratedContext build_generated_context(const ContextTexts& texts) {
  webhost::GeneratedContext context;

  webhost::ShellConfig& config = context.config;
  config.product_name = std::string(texts.product_name);
  config.version = std::string(texts.version);
  config.identifier = std::string(texts.identifier);
  config.app_flags = {0, 0, 1};
  config.frontend_dist = "shell";
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};
  config.external_bins = {"binaries/framewell-node"};

  // Parsed before the grants and assets are built, so a version that is not semantic throws before
  // command_grant_table runs, and nothing partial is returned.
  auto version = webhost::parse_semver(texts.version);
  if (!version) throw GeneratedContextError(version.error());
  // The package record takes its name from texts, while description and package_name are the fixed
  // values above.
  context.package_info = webhost::PackageInfo{
      .name = std::string(texts.product_name),
      .version = std::move(*version),
      .authors = {},
      .description = package_description,
      .package_name = package_name,
  };

  // Can throw GeneratedContextError when the window pattern does not parse.
  context.authority.allowed_commands = command_grant_table(texts.window_pattern);
  context.authority.app_command_check = false;

  // A shared pointer to a const table, so every copy of the context shares one immutable asset
  // record.
  context.assets = std::make_shared<const EmbeddedAssetTable>();
  context.default_window_icon = webhost::IconImage{window_icon_pixels(), 32, 32};
  return context;
}

// A default ContextTexts takes every compiled-in constant from the header.
webhost::GeneratedContext generated_context() { return build_generated_context(ContextTexts{}); }

}  // namespace framewell_desktop::app
