// The compiled-in configuration record as the window host receives it.
#include <gtest/gtest.h>

#include <string>

#include "app/assets.hpp"
#include "app/generated_context.hpp"

namespace app = framewell_desktop::app;
namespace webhost = framewell_desktop::webhost;

// The version text "0.1.1" is also parsed into SemVer numbers 0, 1, 1 with both trailing parts
// empty.
TEST(GeneratedContext, IdentityVersionAndPackage) {
  const webhost::GeneratedContext context = app::generated_context();
  EXPECT_EQ(context.config.product_name, "Orvik Video Editor");
  EXPECT_EQ(context.config.version, "0.1.1");
  EXPECT_EQ(context.package_info.name, "Orvik Video Editor");
  EXPECT_EQ(context.package_info.version, (webhost::SemVer{0, 1, 1, {}, {}}));
  EXPECT_TRUE(context.package_info.authors.empty());
  EXPECT_EQ(context.package_info.package_name, "framewell-desktop");
  // The description must be a single, non-empty line.
  EXPECT_EQ(context.package_info.description.find('\n'), std::string_view::npos);
  EXPECT_FALSE(context.package_info.description.empty());
}

// The identifier must be 19 characters of lowercase ASCII letters in exactly three non-empty
// labels separated by dots; a digit, hyphen or capital fails it.
TEST(GeneratedContext, IdentifierIsAThreeLabelReverseDomainName) {
  const std::string id = app::generated_context().config.identifier;
  EXPECT_EQ(id, app::app_identifier);
  ASSERT_EQ(id.size(), 19u);
  // Labels start at one and grow with each dot, so "a.b.c" counts 3.
  int labels = 1;
  std::size_t label_length = 0;
  for (char c : id) {
    if (c == '.') {
      // An empty label before a dot catches a leading dot or two dots in a row.
      EXPECT_GT(label_length, 0u) << id;
      ++labels, label_length = 0;
    } else {
      EXPECT_TRUE(c >= 'a' && c <= 'z') << id;
      ++label_length;
    }
  }
  // The last label is checked after the loop, which catches a trailing dot.
  EXPECT_GT(label_length, 0u) << id;
  EXPECT_EQ(labels, 3) << id;
}

// These expectations pin the compiled-in settings: no windows, tray icon, CSP or capabilities, 5
// bundle icons, one external binary and 88 allowed command keys.
TEST(GeneratedContext, SettingsThatShapeTheRun) {
  const webhost::GeneratedContext context = app::generated_context();
  const webhost::ShellConfig& config = context.config;
  EXPECT_TRUE(config.windows.empty());
  EXPECT_FALSE(config.tray_icon.has_value());
  EXPECT_FALSE(config.csp.has_value());
  EXPECT_FALSE(config.dev_csp.has_value());
  EXPECT_TRUE(config.capabilities.empty());
  EXPECT_FALSE(config.asset_protocol_enabled);
  EXPECT_FALSE(config.freeze_prototype);
  EXPECT_EQ(config.message_pattern, webhost::MessagePattern::Plain);
  EXPECT_EQ(config.frontend_dist, "shell");
  EXPECT_FALSE(config.dev_url.has_value());
  EXPECT_EQ(config.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                           "icons/128x128@2x.png", "icons/icon.icns",
                                                           "icons/icon.ico"}));
  EXPECT_EQ(config.external_bins, std::vector<std::string>{"binaries/framewell-node"});

  EXPECT_FALSE(context.app_icon.has_value());
  EXPECT_FALSE(context.global_api_script.has_value());
  EXPECT_FALSE(context.authority.app_command_check);
  EXPECT_TRUE(context.authority.denied_commands.empty());
  EXPECT_TRUE(context.authority.command_scopes.empty());
  EXPECT_TRUE(context.authority.global_scopes.empty());
  EXPECT_EQ(context.authority.allowed_commands.size(), 88u);
  ASSERT_NE(context.assets, nullptr);
  EXPECT_TRUE(context.assets->asset_lookup("/index.html").has_value());
}

// A 32 by 32 RGBA icon takes 32 × 32 × 4 = 4096 bytes.
TEST(GeneratedContext, WindowIconRefersToCompiledPixels) {
  const webhost::GeneratedContext context = app::generated_context();
  const webhost::IconImage& icon = context.default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // A reference to the program's data, not a copy: every context shares the same bytes.
  EXPECT_EQ(icon.rgba.data(), app::window_icon_pixels().data());
  EXPECT_EQ(app::generated_context().default_window_icon.rgba.data(), icon.rgba.data());
}

// build_generated_context must throw GeneratedContextError whose message quotes the bad text:
// "0.1" has only two numbers, "v0.1.1" has a prefix, and "[main" leaves a bracket open.
TEST(GeneratedContext, UnparsableTextsThrowForTheConfigurationThread) {
  // Designated initializers set one text per case and leave the rest at their defaults.
  const struct {
    app::ContextTexts texts;
    const char* names;
  } cases[] = {
      {{.version = "0.1"}, "\"0.1\""},
      {{.version = "v0.1.1"}, "\"v0.1.1\""},
      {{.window_pattern = "[main"}, "\"[main\""},
  };
  // A call that returns adds a failure; only GeneratedContextError is caught, so any other
  // exception escapes and fails the test.
  for (const auto& c : cases) {
    try {
      (void)app::build_generated_context(c.texts);
      ADD_FAILURE() << "no error for " << c.names;
    } catch (const app::GeneratedContextError& e) {
      EXPECT_NE(std::string(e.what()).find(c.names), std::string::npos) << e.what();
    }
  }
}
