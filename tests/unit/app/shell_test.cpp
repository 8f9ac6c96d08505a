// The shell's own sequence after the process preparation: a configuration that cannot be created,
// and the shell's binary started as one of the engine's subprocesses.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/generated_context.hpp"
#include "app/shell.hpp"
#include "os/fs.hpp"
#include "os/path.hpp"
#include "os/process.hpp"
#include "support/temp_folder.hpp"

namespace fd = framewell_desktop;
namespace os = framewell_desktop::os;

namespace {

// Stand-ins for the window host's build and loop that only note that they were reached.
struct Reached {
  bool build = false;
  bool run = false;
  // Returns ShellSteps that hold the case's context factory, with a build and a loop that only
  // record that they were reached; both lambdas capture this, so the Reached object must outlive
  // every assemble_and_run call that uses the steps.
  fd::app::ShellSteps steps(std::function<fd::webhost::GeneratedContext()> make_context) {
    fd::app::ShellSteps s;
    s.make_context = std::move(make_context);
    s.build_app = [this](fd::webhost::AppBuilder, fd::webhost::GeneratedContext)
        -> std::expected<fd::webhost::App, fd::webhost::FrameworkError> {
      build = true;
      return std::unexpected(fd::webhost::FrameworkError{fd::webhost::FrameworkError::Kind::Other, "stand-in"});
    };
    s.run_app = [this](fd::webhost::App, fd::webhost::RunEventHandler) { run = true; };
    return s;
  }
};

// The four cases make the context factory fail in different ways: a version that is rejected, a
// window pattern that does not parse, a std::runtime_error, and a thrown int, which the expected
// reason shows is reported as "unknown error".
TEST(ConfigurationThread, FailureWritesOneUntaggedLineAndEndsWith101BeforeTheEngine) {
  const struct {
    const char* name;
    std::function<fd::webhost::GeneratedContext()> make;
    std::string reason;  // what the line carries after its fixed words
  } cases[] = {
      {"version that is no semantic version",
       [] { return fd::app::build_generated_context({.version = "0.1"}); }, ""},
      {"window pattern that does not parse",
       [] { return fd::app::build_generated_context({.window_pattern = "main["}); }, ""},
      {"other exception", []() -> fd::webhost::GeneratedContext { throw std::runtime_error("out of luck"); },
       "out of luck"},
      {"something that is no exception", []() -> fd::webhost::GeneratedContext { throw 42; }, "unknown error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case, so a flag set in one case cannot carry over into the next.
    Reached reached;
    ::testing::internal::CaptureStderr();
    // The whole call runs inside the stderr capture, so the single failure line it writes can be
    // checked below.
    const int code = fd::app::assemble_and_run(reached.steps(c.make));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 101);
    EXPECT_FALSE(reached.build) << "the window host was built";
    EXPECT_FALSE(reached.run);
    const std::string head = "failed to create the generated context: ";
    ASSERT_TRUE(err.starts_with(head)) << err;
    ASSERT_TRUE(err.ends_with("\n")) << err;
    // The first newline must be the last character, so a reason that spans several lines fails
    // here.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "more than one line: " << err;
    // Drops the fixed head and the final newline, e.g. "failed to create the generated context:
    // out of luck\n" leaves "out of luck".
    const std::string reason = err.substr(head.size(), err.size() - head.size() - 1);
    if (!c.reason.empty()) {
      EXPECT_EQ(reason, c.reason);
    } else {
      // For the validation failures the wording comes from build_generated_context, so the test
      // requires only a reason that is not empty.
      EXPECT_FALSE(reason.empty());
    }
  }
}

TEST(ConfigurationThread, BuiltConfigurationGoesToTheBuildAndTheLoopRuns) {
  bool ran = false;
  fd::app::ShellSteps steps;
  // The identifier is set inside the factory so the test can see that this context, and not a
  // default one, reaches build_app.
  steps.make_context = [] {
    fd::webhost::GeneratedContext context;
    context.config.identifier = "made on the thread";
    return context;
  };
  std::string identifier_at_build;
  steps.build_app = [&](fd::webhost::AppBuilder builder, fd::webhost::GeneratedContext context)
      -> std::expected<fd::webhost::App, fd::webhost::FrameworkError> {
    identifier_at_build = context.config.identifier;
    // An App around a null pointer counts as a successful build, which is enough for
    // assemble_and_run to go on to run_app.
    return fd::webhost::App(nullptr);
  };
  steps.run_app = [&](fd::webhost::App, fd::webhost::RunEventHandler) { ran = true; };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(fd::app::assemble_and_run(steps), 0);
  // A successful start writes nothing at all to stderr.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(identifier_at_build, "made on the thread");
  EXPECT_TRUE(ran);
}

// The shell's binary, beside the test binaries.
os::Path shell_binary() {
  // Expects the shell's binary in the same folder as the running test executable, with the
  // platform's executable suffix; both expected values are dereferenced without a check.
  return os::path_join(*os::path_parent(*os::current_exe_path()), "orvik-desktop" + std::string(os::exe_suffix));
}

TEST(EngineSubprocess, TheShellsBinaryEndsWithCodeZeroAndStartsNothing) {
  test_support::TempFolder tmp{"subprocess"};
  ASSERT_TRUE(os::path_exists(shell_binary())) << os::to_utf8_lossy(shell_binary());
  auto log = os::open_child_log(tmp.path("output.log"));
  ASSERT_TRUE(log) << log.error();
  // A second handle to the same log lets the child's stdout and stderr both land in one file.
  auto log_copy = os::duplicate_handle(*log);
  ASSERT_TRUE(log_copy) << log_copy.error();

  os::LaunchRequest request;
  request.program = shell_binary();
  // "--type=renderer" marks the launch as one of the engine's subprocesses; the test requires the
  // shell to exit with code zero and start nothing.
  request.args = {"--type=renderer", "--lang=en-US"};
  request.working_dir = tmp.path();
  // Should the binary take itself for the browser process, it must fail fast and visibly here
  // (no display, no browser), not open a window or start a server.
  request.env = {
      {"FRAMEWELL_DATA_DIR", os::to_utf8_lossy(tmp.path("data"))},
      {"XDG_CACHE_HOME", os::to_utf8_lossy(tmp.path("cache"))},
      {"XDG_DATA_HOME", os::to_utf8_lossy(tmp.path("share"))},
      {"DISPLAY", ""},
      {"ORVIK_WEBHOST_BROWSER", os::to_utf8_lossy(tmp.path("no-browser"))},
      {"FRAMEWELL_ATTACH_PORT", "1"},
  };
  request.stdout_handle = &*log;
  request.stderr_handle = &*log_copy;
  auto child = os::launch_process(request);
  ASSERT_TRUE(child) << child.error();

  std::optional<os::ExitStatus> status;
  // Polls try_wait every 20 ms for up to 60 s instead of blocking, so a child that hangs fails the
  // test instead of stalling the run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!status && std::chrono::steady_clock::now() < deadline) {
    auto state = child->try_wait();
    ASSERT_TRUE(state) << state.error();
    status = *state;
    if (!status) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // On timeout the child is terminated and waited for before the failure, so no process outlives
  // the test.
  if (!status) {
    (void)child->terminate();
    (void)child->wait();
    FAIL() << "the subprocess did not end within 60 s";
  }
  // The test's own handles to the log are released before the file is read back.
  log->reset();
  log_copy->reset();
  EXPECT_EQ(*status, (os::ExitStatus{os::ExitStatus::Kind::Code, 0}));
  // Output on either stream fails the test; "<unreadable>" makes a failed read differ from the
  // empty expectation.
  EXPECT_EQ(os::read_file(tmp.path("output.log")).value_or("<unreadable>"), "");
  // The data and cache folders named in the child's environment must not have been created.
  EXPECT_FALSE(os::path_exists(tmp.path("data")));
  EXPECT_FALSE(os::path_exists(tmp.path("cache")));
}

}  // namespace
