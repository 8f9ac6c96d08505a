// Program lookup and standard streams of a launch on Linux.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "os/fs.hpp"
#include "os/path.hpp"
#include "os/process.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace os = framewell_desktop::os;

// A bare program name is found beside the shell's own executable when neither PATH has it,
// as the Windows lookup does.
TEST(ProgramLookup, BareNameIsFoundBesideTheShellsExecutable) {
  const test_support::TempFolder scratch{"lookup"};
  const os::Path work = scratch.path();
  os::LaunchRequest r;
  r.program = "sidecar_child";  // built beside the test binaries
  r.args = {"exit:7"};
  r.working_dir = work;
  r.env = {{"PATH", "/nonexistent-orvik"}};
  auto child = os::launch_process(r);
  ASSERT_TRUE(child.has_value()) << child.error();
  auto status = child->wait();
  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_EQ(os::exit_status_text(*status), "exit code: 7");
}

// A shell started with its standard input closed opens its next file at descriptor 0; a log
// there must still receive the child's output rather than being replaced by the null device.
TEST(ProgramLookup, LogAtDescriptorZeroStillTakesTheOutput) {
  const test_support::TempFolder scratch{"lookup"};
  const os::Path work = scratch.path();
  const os::Path log = os::path_join(work, "child.log");
  const int saved_stdin = ::dup(0);
  ASSERT_GE(saved_stdin, 0);
  ::close(0);
  auto handle = os::open_child_log(log);
  const bool at_zero = handle.has_value() && handle->get() == 0;
  os::LaunchRequest r;
  r.program = "sidecar_child";
  r.args = {"streams"};
  r.working_dir = work;
  r.stdout_handle = handle ? &*handle : nullptr;
  r.stderr_handle = handle ? &*handle : nullptr;
  std::expected<os::ChildProcess, std::string> child = std::unexpected(std::string("no log"));
  if (handle) child = os::launch_process(r);
  if (child) (void)child->wait();
  if (handle) handle->reset();
  ::dup2(saved_stdin, 0);
  ::close(saved_stdin);
  ASSERT_TRUE(at_zero) << "the log did not land on descriptor 0";
  ASSERT_TRUE(child.has_value()) << child.error();
  auto text = os::read_file(log);
  ASSERT_TRUE(text.has_value());
  EXPECT_FALSE(text->empty());
}

}  // namespace
