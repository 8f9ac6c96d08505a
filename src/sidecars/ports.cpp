// Choosing a loopback port: a test listener at the preferred port, else one the system assigns.
#include "sidecars/ports.hpp"

#include "os/net.hpp"

namespace framewell_desktop {

std::uint16_t pick_port(std::uint16_t preferred) {
  constexpr int backlog = 128;
  if (os::net::listen_loopback(preferred, backlog)) return preferred;
  auto any = os::net::listen_loopback(0, backlog);
  if (!any) return preferred;
  return os::net::local_port(*any).value_or(preferred);
}

}  // namespace framewell_desktop
