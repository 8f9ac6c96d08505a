// HTTP on 127.0.0.1 for tests, on every platform: a port that was free a moment ago, whether a
// port accepts connections, and one GET.
#pragma once

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "os/net.hpp"

namespace test_support {

// A port that was free a moment ago (nothing holds it afterwards).
inline std::uint16_t free_port() {
  const auto listener = framewell_desktop::os::net::listen_loopback(0, 1);
  return listener ? framewell_desktop::os::net::local_port(*listener).value_or(0) : 0;
}

// Something accepts connections at the port.
inline bool port_accepts(std::uint16_t port) {
  return framewell_desktop::os::net::connect_loopback(port, std::chrono::milliseconds(500)).has_value();
}

// One HTTP GET on 127.0.0.1: the whole answer (status line, head and body), or nullopt when no
// whole answer came in time. The answer ends where the connection closes or, when the head gives
// a Content-Length, after that many bytes of body (the engine's debugging endpoint keeps its
// connections open and does not answer HTTP/1.0).
inline std::optional<std::string> http_answer(std::uint16_t port, const std::string& path,
                                              std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  namespace net = framewell_desktop::os::net;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  auto conn = net::connect_loopback(port, std::min(timeout, std::chrono::milliseconds(2000)));
  if (!conn) return std::nullopt;
  const std::string request =
      "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
  if (!net::send_all(*conn, request)) return std::nullopt;
  std::string data;
  std::optional<std::size_t> expected_size;
  for (;;) {
    const auto head_end = data.find("\r\n\r\n");
    if (head_end != std::string::npos && !expected_size) {
      std::string head;
      for (char c : data.substr(0, head_end)) head += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (const auto at = head.find("\r\ncontent-length:"); at != std::string::npos)
        expected_size = head_end + 4 + std::stoul(head.substr(at + 17));
    }
    if (expected_size && data.size() >= *expected_size) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    net::set_receive_timeout(*conn, left);
    const auto part = net::receive_once(*conn, 65536);
    if (!part || part->empty()) break;
    data += *part;
  }
  if (data.find("\r\n\r\n") == std::string::npos || (expected_size && data.size() < *expected_size))
    return std::nullopt;
  return expected_size ? data.substr(0, *expected_size) : data;
}

// One HTTP GET on 127.0.0.1 (as http_answer): the body of the answer.
inline std::optional<std::string> http_get(std::uint16_t port, const std::string& path,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto answer = http_answer(port, path, timeout);
  if (!answer) return std::nullopt;
  return answer->substr(answer->find("\r\n\r\n") + 4);
}

// Text with its %XX escapes decoded and "+" as a space, as a query string carries it.
inline std::string url_decode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i] == '+' ? ' ' : s[i]);
    }
  }
  return out;
}

}  // namespace test_support
