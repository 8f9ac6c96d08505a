// The host's check of page command calls against the shell's authority and hand-made ones.
#include <gtest/gtest.h>

#include "app/generated_context.hpp"
#include "webhost/acl.hpp"

namespace app = framewell_desktop::app;
namespace webhost = framewell_desktop::webhost;
using webhost::check_command;

namespace {

// Named values for the local_content column, so each table row reads as local or remote.
constexpr bool local = true;
constexpr bool remote = false;

// One call to check and its expected outcome; error is compared as the exact message text.
struct Call {
  const char* command;
  const char* window;
  const char* webview;
  bool local_content;
  const char* error;  // nullptr: allowed
};

// Checks each row in order; SCOPED_TRACE names the row in any failure. ASSERT_FALSE returns from
// this function, so a row that is wrongly allowed stops the check of every later row.
void expect_calls(const webhost::CommandAuthority& authority, std::initializer_list<Call> calls) {
  for (const Call& c : calls) {
    const auto result = check_command(authority, c.command, c.window, c.webview, c.local_content);
    SCOPED_TRACE(std::string(c.command) + " window=" + c.window + " webview=" + c.webview +
                 (c.local_content ? " local" : " remote"));
    if (c.error == nullptr) {
      EXPECT_TRUE(result.has_value()) << result.error();
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), c.error);
    }
  }
}

// Builds a grant from pattern texts; each parse result is dereferenced, so every text given must
// be a valid pattern.
webhost::CommandGrant grant(std::vector<const char*> windows, std::vector<const char*> webviews) {
  webhost::CommandGrant g;
  for (const char* w : windows) g.window_patterns.push_back(*webhost::GlobPattern::parse(w));
  for (const char* w : webviews) g.webview_patterns.push_back(*webhost::GlobPattern::parse(w));
  return g;
}

}  // namespace

// Uses the authority compiled into the application, where only the window label "main", matched
// exactly, with local content is granted these commands.
TEST(CommandCheck, ShellAuthority) {
  const webhost::GeneratedContext context = app::generated_context();
  // Keys refused by the authority give "Command <key> not allowed by ACL"; keys that reach the
  // application's handler give "Command <key> not found".
  const char* const refused = "Command plugin:window|title not allowed by ACL";
  expect_calls(context.authority, {
      // the editor page, loaded from the local server, is remote content
      {"plugin:window|title", "main", "main", remote, refused},
      {"plugin:window|title", "main", "main", local, nullptr},
      {"plugin:app|version", "main", "main", local, nullptr},
      {"plugin:window|title", "main2", "main2", local, refused},
      {"plugin:window|title", "mai", "mai", local, refused},
      {"plugin:window|title", "Main", "Main", local, refused},
      {"plugin:window|title", "", "", local, refused},
      {"plugin:window|title", "settings", "settings", local, refused},
      // webview labels are matched only against webview patterns, and the grants have none
      {"plugin:window|title", "settings", "main", local, refused},
      // keys are exact
      {"plugin:Window|title", "main", "main", local, "Command plugin:Window|title not allowed by ACL"},
      {"plugin:window|Title", "main", "main", local, "Command plugin:window|Title not allowed by ACL"},
      {"plugin:window|set_title", "main", "main", local, "Command plugin:window|set_title not allowed by ACL"},
      {"plugin:window|title ", "main", "main", local, "Command plugin:window|title  not allowed by ACL"},
      {"plugin:", "main", "main", local, "Command plugin: not allowed by ACL"},
      // not built in: the application's handler, which knows no command, answers
      {"greet", "main", "main", local, "Command greet not found"},
      {"greet", "main", "main", remote, "Command greet not found"},
      {"window|title", "main", "main", local, "Command window|title not found"},
      {"Plugin:window|title", "main", "main", local, "Command Plugin:window|title not found"},
      {"", "other", "other", remote, "Command  not found"},
      // the channel-data command is never checked
      {webhost::channel_fetch_command.data(), "other", "other", remote, nullptr},
  });
}

// Hand-made authority: a grant with only webview patterns, a command that is both allowed and
// denied, and an application command under the application check.
TEST(CommandCheck, DeniedTableWebviewPatternsAndApplicationCheck) {
  webhost::CommandAuthority authority;
  // This grant has no window pattern, so only the webview label can match it: webview "panel-1" is
  // admitted, window "panel-1" is not.
  authority.allowed_commands["plugin:event|emit"].push_back(grant({}, {"panel-*"}));
  authority.allowed_commands["plugin:event|listen"].push_back(grant({"main"}, {}));
  // The same grant in the denied table overrides the allowed one, so "main" is refused listen.
  authority.denied_commands["plugin:event|listen"].push_back(grant({"main"}, {}));
  authority.allowed_commands["greet"].push_back(grant({"main"}, {}));
  // With this flag set, commands without the "plugin:" prefix are checked against the tables as
  // well.
  authority.app_command_check = true;
  expect_calls(authority, {
      {"plugin:event|emit", "other", "panel-1", local, nullptr},
      {"plugin:event|emit", "panel-1", "other", local, "Command plugin:event|emit not allowed by ACL"},
      {"plugin:event|listen", "main", "main", local, "Command plugin:event|listen not allowed by ACL"},
      // with the application check on, unlisted application commands are refused ...
      {"farewell", "main", "main", local, "Command farewell not allowed by ACL"},
      {"greet", "other", "other", local, "Command greet not allowed by ACL"},
      // ... and allowed ones still reach a handler that accepts none
      {"greet", "main", "main", local, "Command greet not found"},
  });
}

// A grant limited to remote content from URLs matching the pattern; check_command gets only a
// local or remote flag, no URL, and the test expects both calls refused.
TEST(CommandCheck, RemoteGrantDoesNotAdmitLocalPages) {
  webhost::CommandAuthority authority;
  webhost::CommandGrant g = grant({"main"}, {});
  g.context = webhost::RemoteContent{*webhost::GlobPattern::parse("http://127.0.0.1:*")};
  authority.allowed_commands["plugin:window|title"].push_back(std::move(g));
  expect_calls(authority, {
      {"plugin:window|title", "main", "main", local, "Command plugin:window|title not allowed by ACL"},
      {"plugin:window|title", "main", "main", remote, "Command plugin:window|title not allowed by ACL"},
  });
}
