// Port choice against ports of the system's own choosing (the fixed ports are tested serially).
#include <gtest/gtest.h>

#include <chrono>

#include "os/net.hpp"
#include "sidecars/ports.hpp"

namespace {

namespace net = framewell_desktop::os::net;
using namespace std::chrono_literals;

// A web server that closed its side of a health probe first leaves that connection in
// TIME_WAIT on its own port; the port must still count as free once the server is gone.
TEST(PortChoice, PortWithConnectionsInTimeWaitIsStillChosen) {
  std::uint16_t port = 0;
  {
    auto listener = net::listen_loopback(0, 8);
    ASSERT_TRUE(listener.has_value()) << listener.error();
    port = net::local_port(*listener).value_or(0);
    ASSERT_NE(port, 0);
    auto client = net::connect_loopback(port, 1000ms);
    ASSERT_TRUE(client.has_value()) << client.error();
    auto served = net::accept_connection(*listener);
    ASSERT_TRUE(served.has_value()) << served.error();
    served = std::unexpected(std::string());  // the server closes first: TIME_WAIT is on its side
    net::set_receive_timeout(*client, 1000ms);
    (void)net::receive_once(*client, 16);  // sees the close
  }
  EXPECT_EQ(framewell_desktop::pick_port(port), port);
}

}  // namespace
