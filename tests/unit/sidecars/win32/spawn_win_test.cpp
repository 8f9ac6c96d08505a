// Windows launch behaviour: the log file's sharing, the child's console, environment name case,
// status codes with the top bit set, and batch files through the command interpreter.
#include <gtest/gtest.h>

#include <windows.h>

#include "sidecars/health.hpp"
#include "sidecars/spawn.hpp"
#include "unit/sidecars/support.hpp"

namespace {

using namespace sidecar_test;
using framewell_desktop::spawn_sidecar;

// Opens the file for writing with the given sharing and creates it if it is absent; the returned
// handle keeps it open for the rest of the test.
os::Win32Handle hold_open(const os::Path& path, DWORD share) {
  return os::Win32Handle(::CreateFileW(path.c_str(), GENERIC_WRITE, share, nullptr, OPEN_ALWAYS, 0, nullptr));
}

TEST(SpawnSidecarWindows, LogHeldWithWriteSharingIsStillEmptied) {
  TempFolder tmp;
  const os::Path log = tmp.path("server.log");
  ASSERT_TRUE(os::write_file(log, "earlier output\n"));
  // This writer shares read, write and delete, so the spawn can still open and empty the log; the
  // expected text has no trace of the earlier output and interleaves the child's two streams in
  // order.
  auto other = hold_open(log, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_TRUE(other.valid());
  auto child = spawn_sidecar(child_program(), tmp.path(), "streams", {}, log);
  ASSERT_TRUE(child.has_value()) << child.error();
  ASSERT_TRUE(child->wait().has_value());
  EXPECT_EQ(read_text(log), "out 1\nerr 1\nout 2\nerr 2\nout 3\nerr 3\n");
}

TEST(SpawnSidecarWindows, LogHeldWithoutWriteSharingFailsWithSharingViolation) {
  TempFolder tmp;
  const os::Path log = tmp.path("server.log");
  ASSERT_TRUE(os::write_file(log, "kept\n"));
  // Read sharing alone refuses the spawn's write access, so opening the log fails with error 32
  // and no child is returned.
  auto other = hold_open(log, FILE_SHARE_READ);
  ASSERT_TRUE(other.valid());
  auto child = spawn_sidecar(child_program(), tmp.path(), "streams", {}, log);
  ASSERT_FALSE(child.has_value());
  EXPECT_TRUE(child.error().starts_with("log " + utf8(log) + ": ")) << child.error();
  EXPECT_TRUE(child.error().ends_with("(os error 32)")) << child.error();
  other.reset();
  // Once the other handle is closed, the earlier content is still there: the failed open did not
  // empty the file.
  EXPECT_EQ(read_text(log), "kept\n");
}

TEST(SpawnSidecarWindows, InheritedPathKeepsItsLetterCaseAndTakesTheNewValue) {
  TempFolder tmp;
  const auto saved = os::env_var_raw("PATH");
  // Only the mixed-case Path is inherited, so the pair named PATH must match it regardless of case
  // and replace its value under the inherited spelling.
  ASSERT_TRUE(::SetEnvironmentVariableW(L"PATH", nullptr));
  ASSERT_TRUE(::SetEnvironmentVariableW(L"Path", L"C:\\inherited"));
  auto child = spawn_sidecar(child_program(), tmp.path(), "report", {{"PATH", "C:\\from-the-shell"}}, tmp.path("r.log"));
  ::SetEnvironmentVariableW(L"Path", nullptr);
  // The process environment is put back before any ASSERT can return from the test.
  if (saved) ::SetEnvironmentVariableW(L"PATH", saved->c_str());
  ASSERT_TRUE(child.has_value()) << child.error();
  ASSERT_TRUE(child->wait().has_value());
  const std::string out = read_text(tmp.path("r.log"));
  EXPECT_NE(out.find("\nenv:Path=C:\\from-the-shell\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("env:PATH="), std::string::npos) << out;
}

// The shell has no console, so a console program that it starts without CREATE_NO_WINDOW gets a
// console window of its own on Windows (and no console at all under Wine). With the flag the child
// has a console of its own that has no window and that no other process shares.
TEST(SpawnSidecarWindows, SidecarRunsWithAConsoleOfItsOwnWithoutAWindow) {
  TempFolder tmp;
  const os::Path probe = os::path_join(bin_dir(), "console_probe.exe");
  auto child = spawn_sidecar(probe, tmp.path(), "server.ts", {}, tmp.path("c.log"));
  ASSERT_TRUE(child.has_value()) << child.error();
  ASSERT_TRUE(child->wait().has_value());
  std::string out = read_text(tmp.path("c.log"));
  // Carriage returns are removed so that lines can be matched on newlines alone.
  std::erase(out, '\r');
  const auto self_at = out.find("self:");
  ASSERT_NE(self_at, std::string::npos) << out;
  // The process id follows "self:" up to the line end, e.g. "self:4242" gives "4242"; the
  // console's process list must hold that id alone.
  const std::string self = out.substr(self_at + 5, out.find('\n', self_at) - self_at - 5);
  EXPECT_NE(out.find("\nconsole-window:no\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nconsole-processes: " + self + "\n"), std::string::npos) << out;
}

TEST(SpawnSidecarWindows, StatusCodeWithTopBitSetIsShownInHex) {
  os::ChildProcess web = ended_child(0xC0000005u);
  Running mcp("sleep");
  auto listener = os::net::listen_loopback(0, 1);
  ASSERT_TRUE(listener.has_value());
  const std::uint16_t port = *os::net::local_port(*listener);
  // Closing the listener leaves nothing answering on the port, so only the web child's early exit
  // can end the wait.
  listener->reset();
  auto r = framewell_desktop::wait_for_health(port, web, mcp.child);
  ASSERT_FALSE(r.has_value());
  // A code with the top bit set is shown in lowercase hex with a 0x prefix.
  EXPECT_EQ(r.error(), "sidecar exited early with exit code: 0xc0000005");
}

TEST(SpawnSidecarWindows, BatchFileRunsThroughTheInterpreterWithItsArguments) {
  TempFolder tmp;
  const os::Path batch = tmp.path("run node.cmd");
  // %~1 to %~3 print the first three arguments without their quotes, so the log shows how the
  // interpreter split the command line.
  ASSERT_TRUE(os::write_file(batch, "@echo off\r\necho batch [%~1] [%~2] [%~3]\r\n"));
  auto child = spawn_sidecar(batch, tmp.path(), "scripts/mcp-server.ts", {}, tmp.path("b.log"));
  ASSERT_TRUE(child.has_value()) << child.error();
  auto status = child->wait();
  ASSERT_TRUE(status.has_value());
  // The script arrives as the third argument, after --import and tsx, even though the batch file's
  // name holds a space.
  EXPECT_EQ(read_text(tmp.path("b.log")), "batch [--import] [tsx] [scripts/mcp-server.ts]\r\n");
}

TEST(SpawnSidecarWindows, BatchFileWithAnUnsafeArgumentIsRefused) {
  TempFolder tmp;
  const os::Path batch = tmp.path("run.bat");
  ASSERT_TRUE(os::write_file(batch, "@echo off\r\n"));
  // The interpreter could expand a % in the argument, so the spawn is refused with an error that
  // names the argument.
  auto child = spawn_sidecar(batch, tmp.path(), "%PATH%.ts", {}, tmp.path("b.log"));
  ASSERT_FALSE(child.has_value());
  EXPECT_TRUE(child.error().starts_with("spawn %PATH%.ts: batch file argument")) << child.error();
}

}  // namespace
