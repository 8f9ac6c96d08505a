// The host's permission check of a command that a page calls.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "webhost/context.hpp"

namespace framewell_desktop::webhost {

// Hands channel data to pages; every page may call it, so it is never checked.
inline constexpr std::string_view channel_fetch_command = "plugin:host-channel|fetch";

// Built-in commands carry this prefix; commands without it go to the application's handler.
inline constexpr std::string_view builtin_command_prefix = "plugin:";

// Decides whether a page may call `command`. `local_content` is true when the calling page was
// served by the host itself under its own origin. The error is the text the page receives:
// "Command <key> not allowed by ACL", or, for a command that is not built in while the
// application-command check is off, "Command <name> not found" (the shell's handler accepts
// no command).
std::expected<void, std::string> check_command(const CommandAuthority& authority, std::string_view command,
                                               std::string_view window_label, std::string_view webview_label,
                                               bool local_content);

}  // namespace framewell_desktop::webhost
