// The health wait: one short-lived connection per probe, a pause between failed probes.
#include "sidecars/health.hpp"

#include <string_view>
#include <thread>

#include "os/net.hpp"

namespace framewell_desktop {
namespace {

using namespace std::chrono_literals;

constexpr auto connect_timeout = 500ms;
constexpr auto receive_timeout = 2000ms;
constexpr auto pause_after_failure = 300ms;
constexpr std::size_t receive_size = 64;

bool probe(std::uint16_t port) {
  auto conn = os::net::connect_loopback(port, connect_timeout);
  if (!conn) return false;
  os::net::set_receive_timeout(*conn, receive_timeout);  // a refusal is ignored
  const std::string request = std::string("GET ") + "/api/health" + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  if (!os::net::send_all(*conn, request)) return false;
  // Whatever the one receive returns is the whole answer; an error counts as no bytes.
  return is_healthy_answer(os::net::receive_once(*conn, receive_size).value_or(std::string()));
}

// The exit status of a child that has ended; a failed query counts as still running.
std::optional<os::ExitStatus> ended(os::ChildProcess& child) {
  auto state = child.try_wait();
  if (!state) return std::nullopt;
  return *state;
}

}  // namespace

bool is_healthy_answer(std::string_view answer) {
  const std::string_view head = answer.substr(0, 12);
  return head == "HTTP/1.1 200" || head == "HTTP/1.0 200";
}

std::expected<void, std::string> wait_for_health(std::uint16_t port, os::ChildProcess& web, os::ChildProcess& mcp,
                                                 const HealthWaitClock& clock) {
  const auto began = clock.now();
  for (;;) {
    if (clock.now() - began >= clock.deadline)
      return std::unexpected("server did not answer /api/health within " +
                             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(clock.deadline).count()) + "s");
    if (probe(port)) return {};
    for (os::ChildProcess* child : {&web, &mcp})
      if (auto status = ended(*child)) return std::unexpected("sidecar exited early with " + os::exit_status_text(*status));
    std::this_thread::sleep_for(pause_after_failure);
  }
}

}  // namespace framewell_desktop
