// Choosing a loopback port for a sidecar.
#pragma once

#include <cstdint>

namespace framewell_desktop {

// The preferred port when a test listener can be opened on 127.0.0.1 at it, else a port the
// system assigns, else the preferred port all the same. Nothing is held after the call.
std::uint16_t pick_port(std::uint16_t preferred);

}  // namespace framewell_desktop
