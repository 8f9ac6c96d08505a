// Loopback TCP on POSIX sockets.
#include "os/net.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "os/error.hpp"

namespace framewell_desktop::os::net {
namespace {

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

std::expected<Socket, std::string> new_tcp_socket() {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s) return std::unexpected(last_os_error_text());
  return s;
}

}  // namespace

std::expected<Socket, std::string> listen_loopback(std::uint16_t port, int backlog) {
  auto s = new_tcp_socket();
  if (!s) return s;
  // On Linux, SO_REUSEADDR does not let two listeners share a port (that takes SO_REUSEPORT);
  // it only lets the bind pass while earlier connections of the port linger in TIME_WAIT, as a
  // bind without sharing options does on Windows and as the sidecars' own listeners do. Without
  // it every health probe would keep the web server's port unusable for a minute after exit.
  const int on = 1;
  (void)::setsockopt(s->get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in addr = loopback(port);
  if (::bind(s->get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s->get(), backlog) != 0)
    return std::unexpected(last_os_error_text());
  return s;
}

std::optional<std::uint16_t> local_port(const Socket& socket) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return std::nullopt;
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
  return std::nullopt;
}

std::expected<Socket, std::string> accept_connection(const Socket& listener) {
  for (;;) {
    Socket s(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (s) return s;
    if (errno != EINTR) return std::unexpected(last_os_error_text());
  }
}

std::expected<Socket, std::string> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout) {
  auto s = new_tcp_socket();
  if (!s) return s;
  const int flags = ::fcntl(s->get(), F_GETFL);
  if (flags < 0 || ::fcntl(s->get(), F_SETFL, flags | O_NONBLOCK) != 0) return std::unexpected(last_os_error_text());
  const sockaddr_in addr = loopback(port);
  if (::connect(s->get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) return std::unexpected(last_os_error_text());
    pollfd p{s->get(), POLLOUT, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (ready < 0) return std::unexpected(last_os_error_text());
    if (ready == 0) return std::unexpected(os_error_text(ETIMEDOUT));
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(s->get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return std::unexpected(last_os_error_text());
    if (err != 0) return std::unexpected(os_error_text(err));
  }
  if (::fcntl(s->get(), F_SETFL, flags) != 0) return std::unexpected(last_os_error_text());
  return s;
}

bool set_receive_timeout(const Socket& socket, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  return ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

std::expected<void, std::string> send_all(const Socket& socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a peer that has gone away is an error here, not a SIGPIPE for the shell.
    const ssize_t n = ::send(socket.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(last_os_error_text());
    if (n == 0) return std::unexpected(std::string("send accepted no bytes"));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<std::string, std::string> receive_once(const Socket& socket, std::size_t max_bytes) {
  std::string buf(max_bytes, '\0');
  ssize_t n;
  do {
    n = ::recv(socket.get(), buf.data(), buf.size(), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return std::unexpected(last_os_error_text());
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

}  // namespace framewell_desktop::os::net
