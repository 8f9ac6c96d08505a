// Port choice at the sidecars' fixed preferred ports 3000 and 3001.
#include <gtest/gtest.h>

#include "sidecars/ports.hpp"
#include "unit/sidecars/support.hpp"

namespace {

using namespace sidecar_test;
using framewell_desktop::pick_port;

bool free_now(std::uint16_t port) { return os::net::listen_loopback(port, 1).has_value(); }

// A port held by another program is taken for the choice either way.
TEST(Ports, FreePreferredPortIsChosenAndNotHeld) {
  if (!free_now(3000)) GTEST_SKIP() << "port 3000 cannot be bound on this machine now";
  EXPECT_EQ(pick_port(3000), 3000);
  EXPECT_TRUE(free_now(3000));  // the test listener is already closed
}

TEST(Ports, TakenPreferredPortGivesASystemPortAndTheNextStillGetsItsOwn) {
  auto holder = os::net::listen_loopback(3000, 1);
  const bool mcp_port_free = free_now(3001);
  const std::uint16_t web = pick_port(3000);
  EXPECT_NE(web, 3000);
  EXPECT_NE(web, 0);
  EXPECT_TRUE(free_now(web));
  if (mcp_port_free) EXPECT_EQ(pick_port(3001), 3001);
}

TEST(Ports, BothTakenGiveSystemPorts) {
  auto a = os::net::listen_loopback(3000, 1);
  auto b = os::net::listen_loopback(3001, 1);
  for (std::uint16_t preferred : {3000, 3001}) {
    const std::uint16_t got = pick_port(preferred);
    EXPECT_TRUE(got != 3000 && got != 3001 && got != 0) << got;
  }
}

}  // namespace
