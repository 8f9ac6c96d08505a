// Loopback TCP: test listeners, connections with time-outs, sending and single receives.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "os/handle.hpp"

namespace framewell_desktop::os::net {

// A listening IPv4 socket bound to 127.0.0.1 at the port (0: the system assigns one), without
// any option that lets two listeners share the port. The error is the operating-system error text.
std::expected<Socket, std::string> listen_loopback(std::uint16_t port, int backlog);

// The port of the socket's local address when that address is IPv4 or IPv6.
std::optional<std::uint16_t> local_port(const Socket& socket);

std::expected<Socket, std::string> accept_connection(const Socket& listener);

// A connection to 127.0.0.1 at the port, established within the time-out.
std::expected<Socket, std::string> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout);

// False when the system refuses the setting.
bool set_receive_timeout(const Socket& socket, std::chrono::milliseconds timeout);

// Sends every byte, repeating for what a send did not take; a send error or a send that takes
// nothing is a failure.
std::expected<void, std::string> send_all(const Socket& socket, std::string_view bytes);

// One receive of at most max_bytes: whatever that single call returns (empty at end of stream).
std::expected<std::string, std::string> receive_once(const Socket& socket, std::size_t max_bytes);

}  // namespace framewell_desktop::os::net
