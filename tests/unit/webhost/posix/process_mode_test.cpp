// How build_app ends an engine subprocess, and what it says when no display is there.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/env_guard.hpp"
#include "support/temp_folder.hpp"
#include "webhost/app.hpp"

namespace framewell_desktop::webhost {
namespace {

// Set only in the re-executed child, where it makes the test run the probe branch instead of
// starting another child.
constexpr const char* probe_variable = "WEBHOST_SUBPROCESS_PROBE";

// In the child this test is the subprocess itself; in the parent it starts that child.
TEST(ProcessMode, AnEngineSubprocessEndsWithCodeZeroBeforeAnySetup) {
  if (std::getenv(probe_variable) != nullptr) {
    AppBuilder builder = new_app_builder();
    set_setup_hook(builder, [](App&) -> std::expected<void, std::string> {
      std::puts("setup ran");
      return {};
    });
    // Given the subprocess argument, build_app should end the process with code 0 here; if it
    // returns, the child prints and leaves with 7, failing the parent's checks.
    auto app = build_app(std::move(builder), GeneratedContext{});
    std::puts("build_app returned");
    std::fflush(stdout);
    std::_Exit(7);
  }
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  // The child sends its output into the pipe, marks itself with the variable and runs this same
  // test alone with --type=renderer; 127 means the exec failed.
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::setenv(probe_variable, "1", 1);
    ::execl("/proc/self/exe", "test_webhost", "--gtest_filter=ProcessMode.AnEngineSubprocessEndsWithCodeZeroBeforeAnySetup",
            "--type=renderer", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // Reading stops at end of file only because the parent closed its write end; the child's copy
  // closes when it exits.
  std::string output;
  char buf[512];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) output.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(output.find("setup ran"), std::string::npos) << output;
  EXPECT_EQ(output.find("build_app returned"), std::string::npos) << output;
}

TEST(ProcessMode, NoDisplayIsABuildErrorThatSaysSo) {
  test_support::EnvGuard display{"DISPLAY"}, cache_home{"XDG_CACHE_HOME"};
  display.unset();
  // DISPLAY is removed and the cache home pointed at a new temporary folder; both guards put the
  // variables back when the test ends.
  test_support::TempFolder folder{"webhost-nodisplay"};
  ASSERT_FALSE(folder.path().empty());
  cache_home.set_native(folder.path());
  auto app = build_app(new_app_builder(), GeneratedContext{});
  ASSERT_FALSE(app.has_value());
  EXPECT_EQ(app.error().kind, FrameworkError::Kind::NoDisplay);
  EXPECT_EQ(describe_framework_error(app.error()), "no display available: the DISPLAY variable is not set");
}

}  // namespace
}  // namespace framewell_desktop::webhost
