// The health wait against small servers of the test's own, with real child processes.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include "sidecars/health.hpp"
#include "unit/sidecars/support.hpp"

namespace {

using namespace sidecar_test;
using framewell_desktop::HealthWaitClock;
using framewell_desktop::wait_for_health;

// Closes the connection with a reset instead of an orderly shutdown.
void reset_connection(os::Socket& s) {
  struct linger hard{1, 0};
  setsockopt(s.get(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
  s.reset();
}

// Like reply(), but gives up sending after a while: the prober reads 64 bytes and goes away,
// and not every socket layer wakes a blocked sender when the peer closes.
TinyServer::Behaviour reply_large(std::string bytes) {
  return [bytes = std::move(bytes)](os::Socket& s) {
#ifdef _WIN32
    const DWORD limit = 2000;
#else
    const timeval limit{2, 0};
#endif
    setsockopt(s.get(), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
    (void)os::net::receive_once(s, 1024);
    (void)os::net::send_all(s, bytes);
  };
}

std::string result_text(const std::expected<void, std::string>& r) { return r ? "healthy" : r.error(); }

struct AnswerCase {
  const char* name;
  TinyServer::Behaviour behaviour;
  bool healthy;
};

// After a failed probe the early-exit check sees the ended web server at once, so each case
// shows after one probe whether that probe failed, and nothing else.
TEST(HealthWait, OneProbeDecidesByTheFirstTwelveBytesOfOneReceive) {
  const std::string megabyte(1 << 20, 'x');
  const std::vector<AnswerCase> cases = {
      {"HTTP/1.1 200", reply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), true},
      {"HTTP/1.0 200", reply("HTTP/1.0 200 OK\r\n\r\n"), true},
      {"exactly twelve bytes", reply("HTTP/1.1 200"), true},
      {"healthy megabyte", reply_large("HTTP/1.1 200 OK\r\n\r\n" + megabyte), true},
      {"other status", reply("HTTP/1.1 503 Service Unavailable\r\n\r\n"), false},
      {"other version", reply("HTTP/2.0 200 OK\r\n\r\n"), false},
      {"lower case", reply("http/1.1 200 ok\r\n\r\n"), false},
      {"one byte", reply("H"), false},
      {"junk megabyte", reply_large(megabyte), false},
      {"closed without a byte", [](os::Socket& s) { (void)os::net::receive_once(s, 1024); }, false},
      {"reset", [](os::Socket& s) { (void)os::net::receive_once(s, 1024); reset_connection(s); }, false},
      {"first eleven bytes, rest later",
       [](os::Socket& s) {
         (void)os::net::receive_once(s, 1024);
         (void)os::net::send_all(s, "HTTP/1.1 20");
         // The rest follows only once the prober has closed: its one receive saw 11 bytes.
         while (auto got = os::net::receive_once(s, 1024))
           if (got->empty()) break;
         (void)os::net::send_all(s, "0 OK\r\n\r\n");
       },
       false},
  };
  os::ChildProcess web = ended_child(7);
  Running mcp("sleep");
  for (const auto& c : cases) {
    TinyServer server(c.behaviour);
    auto r = wait_for_health(server.port(), web, mcp.child);
    EXPECT_EQ(result_text(r), c.healthy ? "healthy" : "sidecar exited early with exit code: 7") << c.name;
    EXPECT_EQ(server.connections(), 1) << c.name;
  }
}

TEST(HealthWait, AcceptedButUnansweredProbeFailsAfterTheReceiveTimeOut) {
  os::ChildProcess web = ended_child(4);
  Running mcp("sleep");
  TinyServer server([](os::Socket& s) {
    // Holds the connection until the prober gives up and closes it.
    while (auto got = os::net::receive_once(s, 1024))
      if (got->empty()) break;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(result_text(wait_for_health(server.port(), web, mcp.child)), "sidecar exited early with exit code: 4");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms);  // the probe waited for an answer
}

TEST(HealthWait, NothingListeningFailsEachProbe) {
  auto listener = os::net::listen_loopback(0, 1);
  ASSERT_TRUE(listener.has_value());
  const std::uint16_t port = *os::net::local_port(*listener);
  listener->reset();
  os::ChildProcess web = ended_child(0);
  Running mcp("sleep");
  EXPECT_EQ(result_text(wait_for_health(port, web, mcp.child)), "sidecar exited early with exit code: 0");
}

TEST(HealthWait, EarlyExitChecksTheWebServerFirst) {
  TinyServer server(reply("HTTP/1.1 500 no\r\n\r\n"));
  {
    os::ChildProcess web = ended_child(3), mcp = ended_child(9);
    EXPECT_EQ(result_text(wait_for_health(server.port(), web, mcp)), "sidecar exited early with exit code: 3");
  }
  {
    Running web("sleep");
    os::ChildProcess mcp = ended_child(6);
    EXPECT_EQ(result_text(wait_for_health(server.port(), web.child, mcp)), "sidecar exited early with exit code: 6");
  }
}

TEST(HealthWait, HealthyAnswerWinsOverEndedChildren) {
  TinyServer server(reply("HTTP/1.1 200 OK\r\n\r\n"));
  os::ChildProcess web = ended_child(1), mcp = ended_child(2);
  EXPECT_EQ(result_text(wait_for_health(server.port(), web, mcp)), "healthy");
}

TEST(HealthWait, SendsTheMinimalRequest) {
  std::string seen;
  {
    TinyServer server([&](os::Socket& s) {
      seen = os::net::receive_once(s, 1024).value_or("");
      (void)os::net::send_all(s, "HTTP/1.0 200 OK\r\n\r\n");
    });
    Running web("sleep"), mcp("sleep");
    EXPECT_EQ(result_text(wait_for_health(server.port(), web.child, mcp.child)), "healthy");
  }
  EXPECT_EQ(seen, "GET /api/health HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(seen.size(), 45u);
}

// A clock that stands still until the test moves it past the deadline.
struct SteppedClock {
  std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
  int calls = 0;
  std::function<void(int)> on_call;
  HealthWaitClock make(int passes_deadline_at_call) {
    HealthWaitClock clock;
    clock.now = [this, passes_deadline_at_call] {
      ++calls;
      if (on_call) on_call(calls);
      return calls >= passes_deadline_at_call ? t0 + std::chrono::seconds(90) : t0;
    };
    return clock;
  }
};

TEST(HealthWait, DeadlineEndsTheWaitAfterFailedProbesWithRunningChildren) {
  TinyServer server(reply("HTTP/1.1 404 Not Found\r\n\r\n"));
  Running web("sleep"), mcp("sleep");
  SteppedClock clock;
  // Call 1 marks the start, calls 2 and 3 are the deadline tests of two probes, call 4 is past.
  auto r = wait_for_health(server.port(), web.child, mcp.child, clock.make(4));
  EXPECT_EQ(result_text(r), "server did not answer /api/health within 90s");
  EXPECT_EQ(server.connections(), 2);
}

TEST(HealthWait, ChildEndingDuringTheLastPauseIsNotReported) {
  Running mcp("sleep");
  // The web server ends during the last pause: the deadline test comes first.
  TinyServer failing(reply("HTTP/1.1 500 x\r\n\r\n"));
  Running late_web("sleep");
  SteppedClock clock;
  clock.on_call = [&](int call) {
    if (call == 3) {
      (void)late_web.child.terminate();
      (void)late_web.child.wait();
    }
  };
  EXPECT_EQ(result_text(wait_for_health(failing.port(), late_web.child, mcp.child, clock.make(3))),
            "server did not answer /api/health within 90s");
}

}  // namespace
