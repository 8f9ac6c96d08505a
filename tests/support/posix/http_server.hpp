// A small HTTP server on 127.0.0.1 for tests: fixed routes, routes that never answer, and a
// record of every request with its body and arrival time. POSIX only.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

// One request as serve parsed it; at is taken after the body has been read.
struct Received {
  std::string method;
  std::string path;
  std::string body;
  std::chrono::steady_clock::time_point at;
};

class LoopbackHttp {
 public:
  // A hanging route holds the connection unanswered until the server is destroyed; a status other
  // than 200, 204 or 404 is sent with the reason "Status".
  struct Route {
    std::string content_type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool hang = false;
    int status = 200;
  };

  // Port 0 takes a port that the system assigns.
  explicit LoopbackHttp(std::uint16_t port = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure fd_ goes back to -1 and no thread starts, so listening() reports false.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 64) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    // Reads back the port the system chose when port was 0.
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The thread starts last, so accept_loop only ever sees fd_ and port_ already set.
    accept_thread_ = std::thread([this] { accept_loop(); });
  }

  ~LoopbackHttp() {
    // Setting stop_ first lets the accept loop, read_more and hanging routes notice within their
    // 20–50 ms waits.
    stop_ = true;
    // The accept thread is joined before workers_ is swapped out, so no worker can be added after
    // the swap; workers are joined without holding mutex_ because serve takes it.
    if (accept_thread_.joinable()) accept_thread_.join();
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(mutex_);
      workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
    if (fd_ >= 0) ::close(fd_);
  }

  LoopbackHttp(const LoopbackHttp&) = delete;
  LoopbackHttp& operator=(const LoopbackHttp&) = delete;

  bool listening() const { return fd_ >= 0; }
  std::uint16_t port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void route(const std::string& path, Route route) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(route);
  }

  // The answer to a request for a path without a route (without it: 404, or 200 to a POST).
  void otherwise(Route route) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(route);
  }

  std::vector<Received> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

  // Waits, at most for the timeout, until the requests so far satisfy the predicate.
  bool wait_until(const std::function<bool(const std::vector<Received>&)>& done, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // done is evaluated under mutex_ at each notification from serve and on timeout, so it sees a
    // consistent received_.
    return changed_.wait_for(lock, timeout, [&] { return done(received_); });
  }

 private:
  void accept_loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 50 ms poll makes the loop recheck stop_ regularly instead of blocking in accept.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) continue;
      std::lock_guard lock(mutex_);
      // Each connection gets its own thread, kept so the destructor can join it.
      workers_.emplace_back([this, conn] { serve(conn); });
    }
  }

  // Reads up to the deadline; false when the peer closed or the wait ran out.
  bool read_more(int conn, std::string& data) {
    // Does one receive per call; the 10 s deadline restarts with each call, and any bytes at all
    // return true.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      pollfd p{conn, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[16384];
      const auto n = ::recv(conn, buf, sizeof buf, 0);
      if (n <= 0) return false;
      data.append(buf, static_cast<std::size_t>(n));
      return true;
    }
    return false;
  }

  void serve(int conn) {
    std::string data;
    std::size_t head_end;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      if (!read_more(conn, data)) {
        ::close(conn);
        return;
      }
    }
    const std::string head = data.substr(0, head_end);
    std::size_t content_length = 0;
    {
      std::string lower;
      for (char c : head) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // The lowered copy has the same length as head, so the offset found here also indexes head;
      // 17 is the length of "\r\ncontent-length:", and stoul skips the spaces after it.
      const auto at = lower.find("\r\ncontent-length:");
      if (at != std::string::npos) content_length = std::stoul(head.substr(at + 17));
    }
    // When the peer closes early, the body is whatever arrived, because the substr below clamps to
    // the data's end.
    while (data.size() < head_end + 4 + content_length) {
      if (!read_more(conn, data)) break;
    }
    Received r;
    // "GET /a?x=1 HTTP/1.1" splits into method GET and path "/a?x=1", and it is looked up under
    // the route "/a".
    const auto sp1 = head.find(' ');
    const auto sp2 = head.find(' ', sp1 + 1);
    r.method = head.substr(0, sp1);
    r.path = head.substr(sp1 + 1, sp2 - sp1 - 1);
    r.body = data.substr(head_end + 4, content_length);
    r.at = std::chrono::steady_clock::now();
    const std::string path = r.path.substr(0, r.path.find('?'));

    Route route{"text/plain", "", {}, false};
    bool found = false;
    {
      std::lock_guard lock(mutex_);
      // The request is recorded before any answer, hanging ones included, so wait_until can see
      // requests that never get a response.
      received_.push_back(r);
      if (auto it = routes_.find(path); it != routes_.end()) {
        route = it->second;
        found = true;
      } else if (fallback_) {
        route = *fallback_;
        found = true;
      }
    }
    changed_.notify_all();

    if (found && route.hang) {
      while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ::close(conn);
      return;
    }
    const bool post = r.method == "POST";
    // A matched route sends its own status; an unrouted POST gets 200 and any other unrouted
    // request 404, both with an empty text/plain body.
    const int code = found ? route.status : post ? 200 : 404;
    const std::string status = std::to_string(code) + (code == 200   ? " OK"
                                                       : code == 204 ? " No Content"
                                                       : code == 404 ? " Not Found"
                                                                     : " Status");
    std::string response = "HTTP/1.1 " + status + "\r\nContent-Type: " + route.content_type +
                           "\r\nContent-Length: " + std::to_string(route.body.size()) +
                           "\r\nCache-Control: no-store\r\nConnection: close\r\n";
    for (const auto& [name, value] : route.headers) response += name + ": " + value + "\r\n";
    response += "\r\n";
    // HEAD receives the Content-Length of the body but not the body itself.
    if (r.method != "HEAD") response += route.body;
    std::size_t sent = 0;
    while (sent < response.size()) {
      // MSG_NOSIGNAL avoids SIGPIPE when the client has already closed; the loop resends what a
      // partial send left over.
      const auto n = ::send(conn, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::shutdown(conn, SHUT_WR);
    ::close(conn);
  }

  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread accept_thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Route> routes_;
  std::optional<Route> fallback_;
  std::vector<Received> received_;
  std::vector<std::thread> workers_;
};

}  // namespace test_support
