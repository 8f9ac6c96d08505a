// The host's permission check of page-to-native command calls.
#include "webhost/acl.hpp"

namespace framewell_desktop::webhost {
namespace {

bool grant_fits(const CommandGrant& grant, std::string_view window_label, std::string_view webview_label,
                bool local_content) {
  // The caller's address is not part of this check, so a grant for remote pages cannot be shown
  // to fit; none of the shell's grants is one.
  if (!std::holds_alternative<LocalContent>(grant.context) || !local_content) return false;
  for (const auto& p : grant.webview_patterns)
    if (p.matches(webview_label)) return true;
  for (const auto& p : grant.window_patterns)
    if (p.matches(window_label)) return true;
  return false;
}

}  // namespace

std::expected<void, std::string> check_command(const CommandAuthority& authority, std::string_view command,
                                               std::string_view window_label, std::string_view webview_label,
                                               bool local_content) {
  if (command == channel_fetch_command) return {};
  const bool builtin = command.starts_with(builtin_command_prefix);
  const auto not_allowed = [&] { return std::unexpected("Command " + std::string(command) + " not allowed by ACL"); };
  const auto not_found = [&] { return std::unexpected("Command " + std::string(command) + " not found"); };
  if (!builtin && !authority.app_command_check) return not_found();

  const auto key = std::string(command);
  if (authority.denied_commands.contains(key)) return not_allowed();
  const auto found = authority.allowed_commands.find(key);
  if (found == authority.allowed_commands.end()) return not_allowed();
  bool fits = false;
  for (const auto& grant : found->second)
    if (grant_fits(grant, window_label, webview_label, local_content)) fits = true;
  if (!fits) return not_allowed();
  // An allowed application command still reaches a handler that accepts none.
  if (!builtin) return not_found();
  return {};
}

}  // namespace framewell_desktop::webhost
