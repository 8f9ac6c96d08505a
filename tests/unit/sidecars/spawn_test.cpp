// Launching a sidecar: the log file, the child's environment, input and working folder, and
// the failure texts.
#include <gtest/gtest.h>

#include "sidecars/spawn.hpp"
#include "unit/sidecars/support.hpp"

namespace {

using namespace sidecar_test;
using framewell_desktop::SidecarEnvironment;
using framewell_desktop::spawn_sidecar;


// Old content longer than the new output is written first, so a log that was not emptied would
// show it. The streams mode alternates stdout and stderr lines.
TEST(SpawnSidecar, LogIsEmptiedAndHoldsBothStreamsInOrder) {
  TempFolder tmp;
  const os::Path log = tmp.path("server.log");
  ASSERT_TRUE(os::write_file(log, std::string(4096, 'x') + "\nleft from an earlier start\n"));
  auto child = spawn_sidecar(child_program(), tmp.path(), "streams", {}, log);
  ASSERT_TRUE(child.has_value()) << child.error();
  auto status = child->wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (os::ExitStatus{os::ExitStatus::Kind::Code, 0}));
  // One file position for both streams: nothing overwritten, nothing from before.
  EXPECT_EQ(read_text(log), "out 1\nerr 1\nout 2\nerr 2\nout 3\nerr 3\n");
}

// The given variables override or add to the inherited environment rather than replace it.
TEST(SpawnSidecar, ChildGetsArgumentsFolderNullInputAndWholeEnvironment) {
  TempFolder tmp;
  const os::Path work = tmp.path("server");
  ASSERT_TRUE(os::create_dir_all(work));
  EnvGuard inherited("ORVIK_TEST_INHERITED", "from the shell");
  EnvGuard replaced("ORVIK_TEST_REPLACED", "old");
  const SidecarEnvironment env = {{"ORVIK_TEST_REPLACED", "new"}, {"ORVIK_TEST_ADDED", "a=b c"}, {"NODE_ENV", "production"}};
  // The helper program takes its last argument as its mode, which here stands for the script.
  auto child = spawn_sidecar(child_program(), work, "report", env, tmp.path("report.log"));
  ASSERT_TRUE(child.has_value()) << child.error();
  ASSERT_TRUE(child->wait().has_value());
  const std::string out = read_text(tmp.path("report.log"));
  // The runtime receives --import tsx before the script argument, and the log shows each argument
  // on a line of its own.
  EXPECT_NE(out.find("arg:--import\narg:tsx\narg:report\n"), std::string::npos) << out;
  EXPECT_NE(out.find("cwd:" + utf8(work) + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("stdin:eof\n"), std::string::npos) << out;
  EXPECT_NE(out.find("env:ORVIK_TEST_INHERITED=from the shell\n"), std::string::npos) << out;
  EXPECT_NE(out.find("env:ORVIK_TEST_REPLACED=new\n"), std::string::npos) << out;
  // The replaced variable's old value must not appear anywhere in the log.
  EXPECT_EQ(out.find("ORVIK_TEST_REPLACED=old"), std::string::npos) << out;
  EXPECT_NE(out.find("env:ORVIK_TEST_ADDED=a=b c\n"), std::string::npos) << out;
  // Every other variable of the shell reaches the child too.
  for (const auto& [name, value] : os::env_snapshot()) {
    const std::string n = utf8(name);
    // Skipped are the replaced variable, NODE_ENV, which the given set overrides, and empty or
    // '='-led names, which a Windows environment block can hold.
    if (n == "ORVIK_TEST_REPLACED" || n == "NODE_ENV" || n.empty() || n[0] == '=') continue;
    EXPECT_NE(out.find("env:" + n + "=" + utf8(value) + "\n"), std::string::npos) << n;
  }
}

// The logs folder is never created, so opening the log fails. The text starts with 'log <path>: '
// and ends with the OS error number: path-not-found on Windows, ENOENT on POSIX.
TEST(SpawnSidecar, MissingLogsFolderFailsWithLogText) {
  TempFolder tmp;
  const os::Path log = os::path_join(tmp.path("logs"), "server.log");
  auto child = spawn_sidecar(child_program(), tmp.path(), "server.ts", {}, log);
  ASSERT_FALSE(child.has_value());
  const std::string prefix = "log " + utf8(log) + ": ";
  EXPECT_EQ(child.error().substr(0, prefix.size()), prefix);
#ifdef _WIN32
  EXPECT_TRUE(child.error().ends_with("(os error 3)")) << child.error();
#else
  EXPECT_TRUE(child.error().ends_with("(os error 2)")) << child.error();
#endif
}

TEST(SpawnSidecar, LaunchFailuresNameTheScriptAndLeaveAnEmptyLog) {
  TempFolder tmp;
  const std::string missing = utf8(tmp.path("no-such-runtime" + std::string(os::exe_suffix)));
  struct Case {
    os::Path runtime;
    std::string expected_prefix;
    bool exact;
  };
  // An empty path, or one ending in a separator, is refused before any lookup. A bare name not
  // found gives a fixed text. A missing full path reaches the OS, whose wording varies, so only
  // the prefix and the '(os error ' marker are checked.
  const std::vector<Case> cases = {
      {os::from_utf8(""), "spawn server.ts: program path has no file name", true},
      {os::path_join(tmp.path(), "dir/"), "spawn server.ts: program path has no file name", true},
      {os::from_utf8("orvik-no-such-program-anywhere"), "spawn server.ts: program not found", true},
      {os::from_utf8(missing), "spawn server.ts: ", false},  // the OS text of the failed creation
  };
  for (const auto& c : cases) {
    const os::Path log = tmp.path("server.log");
    // The log is refilled with 'stale' each round, and every failed launch must still leave it
    // empty.
    ASSERT_TRUE(os::write_file(log, "stale"));
    auto child = spawn_sidecar(c.runtime, tmp.path(), "server.ts", {}, log);
    ASSERT_FALSE(child.has_value()) << utf8(c.runtime);
    if (c.exact)
      EXPECT_EQ(child.error(), c.expected_prefix);
    else
      EXPECT_TRUE(child.error().starts_with(c.expected_prefix) && child.error().find("(os error ") != std::string::npos)
          << child.error();
    EXPECT_EQ(read_text(log), "") << utf8(c.runtime);
  }
}

TEST(SpawnSidecar, BareNameIsFoundThroughTheChildsPath) {
  TempFolder tmp;
  // PATH comes only from the given environment, and the bare name is resolved against that value.
  const SidecarEnvironment env = {{"PATH", utf8(bin_dir())}};
  auto child = spawn_sidecar(os::from_utf8("sidecar_child"), tmp.path(), "exit:5", env, tmp.path("x.log"));
  ASSERT_TRUE(child.has_value()) << child.error();
  auto status = child->wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(os::exit_status_text(*status), "exit code: 5");
}

TEST(ExitStatusText, DecimalHexOrSignal) {
  using K = os::ExitStatus::Kind;
  // Codes up to 0x7fffffff print in decimal, and from 0x80000000 up they print as lower-case hex,
  // so 0xC0000005 gives 0xc0000005. Signals print as 'signal: N'.
  const std::vector<std::pair<os::ExitStatus, std::string>> cases = {
      {{K::Code, 0}, "exit code: 0"},
      {{K::Code, 1}, "exit code: 1"},
      {{K::Code, 0x7fffffff}, "exit code: 2147483647"},
      {{K::Code, 0x80000000}, "exit code: 0x80000000"},
      {{K::Code, 0xC0000005}, "exit code: 0xc0000005"},
      {{K::Signal, 9}, "signal: 9"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(os::exit_status_text(status), text);
}

// Dropping the only owning ChildProcess must not end the process. After the pause, the duplicate
// handle's try_wait has an empty inner value, meaning the process is still running.
TEST(ChildProcess, DiscardingTheHandleLeavesTheProcessRunning) {
  os::ChildProcess original = launch_child("sleep");
  auto copy = os::duplicate_handle(original.process_handle());
  ASSERT_TRUE(copy.has_value()) << copy.error();
  Running watcher(os::ChildProcess(std::move(*copy), os::NativeHandle()));
  { os::ChildProcess discarded = std::move(original); }
  std::this_thread::sleep_for(100ms);
  auto state = watcher.child.try_wait();
  ASSERT_TRUE(state.has_value()) << state.error();
  EXPECT_FALSE(state->has_value());
}

}  // namespace
