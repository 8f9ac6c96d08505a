// The command grant table: its keys, their order and the one grant each carries.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/command_grants.hpp"
#include "app/generated_context.hpp"

namespace app = framewell_desktop::app;
namespace webhost = framewell_desktop::webhost;

TEST(CommandGrantTable, KeysGroupsAndOrder) {
  const webhost::CommandTable table = app::command_grant_table();
  ASSERT_EQ(table.size(), 88u);

  // std::map orders by operator<, which for std::string is byte order; check it on the bytes
  // anyway, since the order is a property of the table, not of the container.
  std::vector<std::string> keys;
  for (const auto& [key, grants] : table) keys.push_back(key);
  for (std::size_t i = 1; i < keys.size(); ++i)
    EXPECT_LT(std::string_view(keys[i - 1]).compare(keys[i]), 0) << keys[i - 1] << " / " << keys[i];

  std::vector<std::pair<std::string, int>> groups;
  for (const auto& key : keys) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    const auto bar = key.find('|');
    ASSERT_NE(bar, std::string::npos) << key;
    ASSERT_LT(bar + 1, key.size()) << key;
    const std::string group = key.substr(7, bar - 7);
    if (groups.empty() || groups.back().first != group) groups.emplace_back(group, 0);
    ++groups.back().second;
  }
  const std::vector<std::pair<std::string, int>> expected{{"app", 7},        {"event", 4}, {"image", 5},
                                                          {"menu", 22},      {"path", 8},  {"resources", 1},
                                                          {"tray", 11},      {"webview", 4}, {"window", 26}};
  EXPECT_EQ(groups, expected);

  // The app group's one command of our own naming sits between these two.
  const auto listener = table.find("plugin:app|remove_listener");
  ASSERT_NE(listener, table.end());
  EXPECT_EQ(std::next(listener, 2)->first, "plugin:app|version");
  EXPECT_TRUE(table.contains("plugin:window|title"));
  EXPECT_TRUE(table.contains("plugin:menu|set_as_windows_menu_for_nsapp"));
}

// Every key, written out: a misspelt, missing or extra command fails here by name.
TEST(CommandGrantTable, HoldsExactlyTheListedCommands) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> groups = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "toolkit_version", "version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
        "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
        "text"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position", "inner_size",
        "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
        "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable",
        "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor",
        "theme", "title"}},
  };
  std::vector<std::string> expected;
  for (const auto& [group, commands] : groups)
    for (const auto& command : commands) expected.push_back("plugin:" + group + "|" + command);

  std::vector<std::string> keys;
  for (const auto& [key, grants] : app::command_grant_table()) keys.push_back(key);
  EXPECT_EQ(keys, expected);
}

TEST(CommandGrantTable, EveryKeyHasOneLocalGrantForWindowMain) {
  const webhost::CommandTable table = app::command_grant_table();
  const webhost::CommandGrant* first = nullptr;
  for (const auto& [key, grants] : table) {
    ASSERT_EQ(grants.size(), 1u) << key;
    const webhost::CommandGrant& g = grants.front();
    EXPECT_FALSE(g.scope_id.has_value()) << key;
    ASSERT_EQ(g.window_patterns.size(), 1u) << key;
    EXPECT_EQ(g.window_patterns.front().text(), "main") << key;
    EXPECT_TRUE(g.webview_patterns.empty()) << key;
    EXPECT_TRUE(std::holds_alternative<webhost::LocalContent>(g.context)) << key;
    if (first == nullptr) first = &g;
    EXPECT_EQ(g, *first) << key;
  }
}

TEST(CommandGrantTable, PatternThatDoesNotParseThrows) {
  try {
    app::command_grant_table("main[");
    FAIL() << "no error for an unparsable pattern";
  } catch (const app::GeneratedContextError& e) {
    EXPECT_NE(std::string(e.what()).find("\"main[\""), std::string::npos) << e.what();
  }
}
