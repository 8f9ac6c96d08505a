// Loopback TCP on Winsock.
#include "os/net.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <mutex>

#include "os/error.hpp"

namespace framewell_desktop::os::net {
namespace {

// Winsock must be started in the process before any socket call here; call_once starts it a single
// time, even when several threads make their first socket call at once.
void ensure_winsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
  });
}

// WSAGetLastError is kept per thread, so this must run before any other socket call on the same
// thread.
std::string last_socket_error_text() { return os_error_text(::WSAGetLastError()); }

sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// Listeners and outgoing connections both start here, so both get the Winsock start and the
// no-inherit flag.
std::expected<Socket, std::string> new_tcp_socket() {
  ensure_winsock();
  // Sockets are inheritable by default; a child started with handle inheritance must not get
  // the shell's listeners or probes.
  Socket s(static_cast<std::uintptr_t>(
      ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT)));
  if (!s) return std::unexpected(last_socket_error_text());
  return s;
}

SOCKET raw(const Socket& s) { return static_cast<SOCKET>(s.get()); }

}  // namespace

// Port 0 lets the system choose a free port, which local_port can then read back.
std::expected<Socket, std::string> listen_loopback(std::uint16_t port, int backlog) {
  auto s = new_tcp_socket();
  if (!s) return s;
  const sockaddr_in addr = loopback(port);
  if (::bind(raw(*s), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(raw(*s), backlog) != 0)
    return std::unexpected(last_socket_error_text());
  return s;
}

// sockaddr_storage fits either address family. A socket of any other family, or a failed query,
// yields no port.
std::optional<std::uint16_t> local_port(const Socket& socket) {
  sockaddr_storage addr{};
  int len = sizeof addr;
  if (::getsockname(raw(socket), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return std::nullopt;
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
  return std::nullopt;
}

std::expected<Socket, std::string> accept_connection(const Socket& listener) {
  Socket s(static_cast<std::uintptr_t>(::accept(raw(listener), nullptr, nullptr)));
  if (!s) return std::unexpected(last_socket_error_text());
  return s;
}

// The connect is bounded by a timeout. The socket is made nonblocking, so connect returns at once
// with WSAEWOULDBLOCK. select then waits for the socket to turn writable (connected) or to land in
// the failed set.
std::expected<Socket, std::string> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout) {
  auto s = new_tcp_socket();
  if (!s) return s;
  u_long nonblocking = 1;
  if (::ioctlsocket(raw(*s), FIONBIO, &nonblocking) != 0) return std::unexpected(last_socket_error_text());
  const sockaddr_in addr = loopback(port);
  if (::connect(raw(*s), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (::WSAGetLastError() != WSAEWOULDBLOCK) return std::unexpected(last_socket_error_text());
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(raw(*s), &writable);
    FD_SET(raw(*s), &failed);
    timeval tv{};
    // For example, 2500 ms becomes tv_sec 2 and tv_usec 500000.
    tv.tv_sec = static_cast<long>(timeout.count() / 1000);
    tv.tv_usec = static_cast<long>((timeout.count() % 1000) * 1000);
    // Winsock ignores the first argument of select.
    const int ready = ::select(0, nullptr, &writable, &failed, &tv);
    if (ready == SOCKET_ERROR) return std::unexpected(last_socket_error_text());
    if (ready == 0) return std::unexpected(os_error_text(WSAETIMEDOUT));
    int err = 0;
    int len = sizeof err;
    if (::getsockopt(raw(*s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0)
      return std::unexpected(last_socket_error_text());
    // SO_ERROR holds the cause of a connect that has ended. It is read before the failed set is
    // checked, so the actual error is reported.
    if (err != 0) return std::unexpected(os_error_text(err));
    // The failed set was marked but no error was stored, so this is reported as refused.
    if (FD_ISSET(raw(*s), &failed)) return std::unexpected(os_error_text(WSAECONNREFUSED));
  }
  // Callers get a blocking socket back. Later send and recv calls then wait instead of failing
  // with WSAEWOULDBLOCK.
  nonblocking = 0;
  if (::ioctlsocket(raw(*s), FIONBIO, &nonblocking) != 0) return std::unexpected(last_socket_error_text());
  return s;
}

// Milliseconds go straight into the DWORD. A value of 0 lets recv wait without limit.
bool set_receive_timeout(const Socket& socket, std::chrono::milliseconds timeout) {
  const DWORD ms = static_cast<DWORD>(timeout.count());
  return ::setsockopt(raw(socket), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms) == 0;
}

std::expected<void, std::string> send_all(const Socket& socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // send takes an int length, so each call carries at most 2^30 bytes. A 3 GiB buffer takes at
    // least three calls.
    const int chunk = bytes.size() > 0x40000000u ? 0x40000000 : static_cast<int>(bytes.size());
    const int n = ::send(raw(socket), bytes.data(), chunk, 0);
    if (n == SOCKET_ERROR) return std::unexpected(last_socket_error_text());
    // A zero return would leave bytes unchanged and the loop would spin forever, so it is treated
    // as a failure.
    if (n == 0) return std::unexpected(std::string("send accepted no bytes"));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// A single recv of up to max_bytes. A return of 0 means the peer closed, and the result is then an
// empty string. When a receive timeout runs out, the result is the error text. The buffer is cut
// to the bytes actually received.
std::expected<std::string, std::string> receive_once(const Socket& socket, std::size_t max_bytes) {
  std::string buf(max_bytes, '\0');
  const int n = ::recv(raw(socket), buf.data(), static_cast<int>(buf.size()), 0);
  if (n == SOCKET_ERROR) return std::unexpected(last_socket_error_text());
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

}  // namespace framewell_desktop::os::net
