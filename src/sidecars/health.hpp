// Waiting until the web server answers its health request, or a sidecar ends, or time runs out.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "os/process.hpp"

namespace framewell_desktop {

struct HealthWaitClock {
  // Time since this point decides the deadline; tests move it instead of sleeping.
  std::chrono::steady_clock::duration deadline = std::chrono::seconds(90);
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// True when the bytes of a probe's one receive say the server is ready: they begin with
// "HTTP/1.1 200" or "HTTP/1.0 200", byte for byte; anything after those 12 bytes is ignored.
bool is_healthy_answer(std::string_view answer);

// Probes GET /api/health on 127.0.0.1 at the port until an answer begins with "HTTP/1.1 200"
// or "HTTP/1.0 200". After each failed probe the web server and then the MCP server are asked
// whether they have ended ("sidecar exited early with <exit status>"); a probe starting once the
// deadline has passed ends the wait ("server did not answer /api/health within 90s").
std::expected<void, std::string> wait_for_health(std::uint16_t port, os::ChildProcess& web, os::ChildProcess& mcp,
                                                 const HealthWaitClock& clock = {});

}  // namespace framewell_desktop
