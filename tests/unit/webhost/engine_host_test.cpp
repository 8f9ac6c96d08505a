// The engine's view of the application made from its configuration: which calls the pages may
// make and what the host answers, through the check of the calling window.
#include <gtest/gtest.h>

#include <string>

#include "webhost/engine_host.hpp"

namespace framewell_desktop::webhost {
namespace {

// A page of the host's origin in window "main" may call name, version, identifier and hide.
GeneratedContext configuration() {
  GeneratedContext context;
  context.config.identifier = "com.orvik.desktop";
  context.package_info.name = "Orvik";
  context.package_info.version = SemVer{1, 2, 3, {"beta", "1"}, {"build", "5"}};
  CommandGrant grant;
  grant.window_patterns.push_back(*GlobPattern::parse("main"));
  for (const char* command : {"plugin:app|name", "plugin:app|version", "plugin:app|identifier", "plugin:app|hide"})
    context.authority.allowed_commands[command] = {grant};
  return context;
}

// What the page receives: the answer's JSON text, or the error's text.
std::string outcome(const engine::EngineHost& host, const std::string& command, const std::string& window, bool local) {
  if (auto allowed = host.permit(command, window, local); !allowed) return "error: " + allowed.error();
  auto answer = host.answer(command);
  return answer ? json::serialize(*answer) : "error: " + answer.error();
}

TEST(EngineHost, PagesGetTheHostsAnswersOnlyWhereTheirWindowIsGranted) {
  const struct {
    const char* command;
    const char* window;
    bool local;
    const char* outcome;
  } cases[] = {
      {"plugin:app|name", "main", true, R"("Orvik")"},
      {"plugin:app|version", "main", true, R"("1.2.3-beta.1+build.5")"},
      {"plugin:app|identifier", "main", true, R"("com.orvik.desktop")"},
      {"plugin:app|version", "second", true, "error: Command plugin:app|version not allowed by ACL"},
      {"plugin:app|version", "main", false, "error: Command plugin:app|version not allowed by ACL"},
      {"plugin:app|hide", "main", true, "error: Command plugin:app|hide is not available in this host"},
      {"plugin:app|show", "main", true, "error: Command plugin:app|show not allowed by ACL"},
      {"save_project", "main", true, "error: Command save_project not found"},
  };
  const GeneratedContext context = configuration();
  const engine::EngineHost host = engine_host(context);
  for (const auto& c : cases)
    EXPECT_EQ(outcome(host, c.command, c.window, c.local), c.outcome) << c.command << " from " << c.window;
}

TEST(EngineHost, ReadsTheConfigurationWhenAsked) {
  GeneratedContext context = configuration();
  const engine::EngineHost host = engine_host(context);
  EXPECT_EQ(host.asset("/index.html"), std::nullopt);  // no embedded files
  context.config.identifier = "com.orvik.other";
  const engine::WindowClass names = host.window_class();
  EXPECT_EQ(names.instance, "com.orvik.other");
  EXPECT_EQ(names.name, "Orvik");
  EXPECT_EQ(outcome(host, "plugin:app|identifier", "main", true), R"("com.orvik.other")");
}

}  // namespace
}  // namespace framewell_desktop::webhost
