// Linux launch behaviour: a killed child's status, and the child's own process group.
#include <gtest/gtest.h>

#include <unistd.h>

#include "sidecars/health.hpp"
#include "sidecars/spawn.hpp"
#include "unit/sidecars/support.hpp"

namespace {

using namespace sidecar_test;

// The web child is killed and its end is confirmed before the wait starts, so the early-exit check
// reports the status in its signal form. The 500 reply keeps the probe failing.
TEST(ChildProcessPosix, KilledChildReportsItsSignal) {
  TinyServer server(reply("HTTP/1.1 500 x\r\n\r\n"));
  os::ChildProcess web = launch_child("sleep");
  ASSERT_TRUE(web.terminate().has_value());
  // try_wait returns an outer expected and an inner optional, and only when both hold a value has
  // the child ended.
  ASSERT_TRUE(eventually([&] {
    auto s = web.try_wait();
    return s.has_value() && s->has_value();
  }));
  Running mcp("sleep");
  auto r = framewell_desktop::wait_for_health(server.port(), web, mcp.child);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "sidecar exited early with signal: 9");
}

// After wait() has consumed the child's end, try_wait still returns the same stored status instead
// of failing.
TEST(ChildProcessPosix, StatusStaysReadableAfterTheFinalWait) {
  os::ChildProcess c = launch_child("exit:42");
  auto waited = c.wait();
  ASSERT_TRUE(waited.has_value());
  auto again = c.try_wait();
  ASSERT_TRUE(again.has_value() && again->has_value());
  EXPECT_EQ(**again, waited.value());
  EXPECT_EQ(os::exit_status_text(**again), "exit code: 42");
}

TEST(SpawnSidecarPosix, ChildRunsInAProcessGroupOfItsOwn) {
  TempFolder tmp;
  // The report mode writes facts about the child into the log, and the test looks only for the
  // process-group line.
  auto child = framewell_desktop::spawn_sidecar(child_program(), tmp.path(), "report", {}, tmp.path("r.log"));
  ASSERT_TRUE(child.has_value()) << child.error();
  ASSERT_TRUE(child->wait().has_value());
  EXPECT_NE(read_text(tmp.path("r.log")).find("own-process-group:yes\n"), std::string::npos);
}

}  // namespace
