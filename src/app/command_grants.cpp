// The grants of the window host's built-in commands.
#include "app/command_grants.hpp"

#include "app/generated_context.hpp"
#include "webhost/glob.hpp"

namespace framewell_desktop::app {
namespace {

// In ascending byte order; every key is new to the map when it is inserted.
constexpr std::string_view granted_keys[] = {
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|toolkit_version",
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|theme",
    "plugin:window|title",
};

}  // namespace

// Builds one table entry per key in granted_keys. Each entry is a vector holding one grant that
// pairs the parsed window_pattern with LocalContent, so every key gets the same grant.
webhost::CommandTable command_grant_table(std::string_view window_pattern) {
  webhost::CommandTable table;
  // While granted_keys stays in ascending order, each new key belongs just before end(). The end()
  // hint below is then always the right place, so no insertion has to search the table, and a key
  // placed out of order would break that.
  for (std::string_view key : granted_keys) {
    // Each grant owns its own parsed pattern.
    auto pattern = webhost::GlobPattern::parse(window_pattern);
    // The same pattern is parsed for every key, so a bad pattern fails on the first key, before
    // any entry exists. Its parse error becomes the exception's what() text, which the
    // configuration thread keeps as the failure.
    if (!pattern) throw GeneratedContextError(pattern.error());
    webhost::CommandGrant grant;
    grant.window_patterns.push_back(std::move(*pattern));
    grant.context = webhost::LocalContent{};
    // A fresh vector for each key, so no two entries share grant objects.
    std::vector<webhost::CommandGrant> grants;
    grants.push_back(std::move(grant));
    // The key is passed as an owning std::string built from the static view.
    table.emplace_hint(table.end(), std::string(key), std::move(grants));
  }
  // Returned by value; a throw above leaves no partial table for the caller.
  return table;
}

}  // namespace framewell_desktop::app
