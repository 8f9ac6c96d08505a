// Port choice at the sidecars' fixed preferred ports 3000 and 3001.
#include <gtest/gtest.h>

#include "sidecars/ports.hpp"
#include "unit/sidecars/support.hpp"

namespace {

using namespace sidecar_test;
using framewell_desktop::pick_port;

bool free_now(std::uint16_t port) { return os::net::listen_loopback(port, 1).has_value(); }

// The preferred ports must be free for these tests; taking them is the tests' own business.
constexpr const char* needs_own_network =
    "is taken by another program: this test needs a network namespace of its own (scripts/test and the test launcher "
    "give it one)";

TEST(Ports, FreePreferredPortIsChosenAndNotHeld) {
  ASSERT_TRUE(free_now(3000)) << "port 3000 " << needs_own_network;
  EXPECT_EQ(pick_port(3000), 3000);
  EXPECT_TRUE(free_now(3000));  // the test listener is already closed
}

TEST(Ports, TakenPreferredPortGivesASystemPortAndTheNextStillGetsItsOwn) {
  ASSERT_TRUE(free_now(3001)) << "port 3001 " << needs_own_network;
  auto holder = os::net::listen_loopback(3000, 1);
  ASSERT_TRUE(holder.has_value()) << "port 3000 " << needs_own_network;
  const std::uint16_t web = pick_port(3000);
  EXPECT_NE(web, 3000);
  EXPECT_NE(web, 0);
  EXPECT_TRUE(free_now(web));
  EXPECT_EQ(pick_port(3001), 3001);
}

TEST(Ports, BothTakenGiveSystemPorts) {
  auto a = os::net::listen_loopback(3000, 1);
  auto b = os::net::listen_loopback(3001, 1);
  ASSERT_TRUE(a.has_value() && b.has_value()) << "port 3000 or 3001 " << needs_own_network;
  for (std::uint16_t preferred : {3000, 3001}) {
    const std::uint16_t got = pick_port(preferred);
    EXPECT_TRUE(got != 3000 && got != 3001 && got != 0) << got;
  }
}

}  // namespace
