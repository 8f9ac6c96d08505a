// The whole shell against a running editor server (attach mode): the page loads with the shell's
// user agent, and closing the window ends the process with exit code 0.
#include <sys/wait.h>

#include "app/shell.hpp"
#include "browser_fixture.hpp"

namespace framewell_desktop::browser_test {
namespace {

class Shell : public BrowserTest {};

TEST_F(Shell, ClosingTheWindowEndsTheShellWithCodeZero) {
  PageServer editor({{"/", {200, "<title>editor</title><script>"
                                 "fetch('/report?ua='+encodeURIComponent(navigator.userAgent))</script>"}}});
  // readlink does not NUL-terminate, so one byte is kept free for the terminator; the shell binary
  // is looked up beside the test executable.
  char exe[4096];
  const ssize_t len = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(len, 0);
  exe[len] = '\0';
  const std::string shell = std::filesystem::path(exe).parent_path() / "orvik-desktop";

  // The child points the shell at the editor server's port and replaces itself with the shell; it
  // reaches _exit(127) only if execl fails, so the test's own code never continues in the child.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("FRAMEWELL_ATTACH_PORT", std::to_string(editor.port()).c_str(), 1);
    ::execl(shell.c_str(), shell.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  // The checks on loaded come after the child is reaped, so a failed assertion cannot leave the
  // shell running.
  const bool loaded = editor.wait_for([](const auto& r) { return !r.empty(); });
  close_all_pages();

  int status = -1;
  bool ended = false;
  // This polls at most 300 times, 100 ms apart, so it waits about 30 seconds for the shell to exit
  // on its own.
  for (int i = 0; i < 300 && !ended; ++i) {
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(100ms);
  }
  // A shell still running is killed and reaped, which leaves no stray process behind when ended is
  // asserted below.
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(loaded) << "the editor page never loaded";
  ASSERT_TRUE(ended) << "the shell did not end after its window closed";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(editor.reports().front(), "ua=" + std::string(app::shell_user_agent));
}

}  // namespace
}  // namespace framewell_desktop::browser_test
