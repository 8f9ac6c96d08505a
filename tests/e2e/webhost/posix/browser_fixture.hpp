// What the real-browser tests share: a private X server, a loopback HTTP server that records what
// pages report, a small HTTP client, and a fresh profile and debugging port per test.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/env_guard.hpp"
#include "support/temp_folder.hpp"

namespace framewell_desktop::browser_test {

using namespace std::chrono_literals;

// One Xvfb for the whole test binary, on a display number that it picks itself.
class XServer : public ::testing::Environment {
 public:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      // The server goes with the test binary, however that ends.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline && ::poll(&p, 1, 200) >= 0) {
      char c;
      if ((p.revents & (POLLIN | POLLHUP)) == 0) continue;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number.push_back(c);
    }
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not report its display";
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

inline int free_port() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

inline bool port_accepts(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// A plain HTTP/1.0 GET; the body, or nothing when the connection fails.
inline std::optional<std::string> http_get(int port, const std::string& path) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval tv{10, 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return std::nullopt;
  }
  const std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  ::send(s, req.data(), req.size(), MSG_NOSIGNAL);
  std::string all;
  char buf[4096];
  ssize_t n;
  // The debugging endpoint keeps the connection open: stop once Content-Length bytes are in.
  auto complete = [&]() -> std::optional<std::string> {
    const auto body = all.find("\r\n\r\n");
    if (body == std::string::npos) return std::nullopt;
    const auto at = all.find("Content-Length:");
    if (at == std::string::npos || at > body) return std::nullopt;
    const std::size_t length = std::stoul(all.substr(at + 15, body - at - 15));
    if (all.size() - body - 4 < length) return std::nullopt;
    return all.substr(body + 4, length);
  };
  while (!complete() && (n = ::recv(s, buf, sizeof buf, 0)) > 0) all.append(buf, static_cast<std::size_t>(n));
  ::close(s);
  if (auto done = complete()) return done;
  const auto body = all.find("\r\n\r\n");
  if (body == std::string::npos) return std::nullopt;
  return all.substr(body + 4);
}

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

// Serves fixed pages by path and records the query text of every request to "/report".
class PageServer {
 public:
  struct Page {
    int status = 200;
    std::string body;
  };

  explicit PageServer(std::map<std::string, Page> pages) : pages_(std::move(pages)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 16);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~PageServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  std::vector<std::string> reports() {
    std::lock_guard lock(mutex_);
    return reports_;
  }
  // Waits until a report satisfies the test, or the time is up.
  bool wait_for(const std::function<bool(const std::vector<std::string>&)>& done, std::chrono::seconds limit = 30s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return done(reports_); });
  }

 private:
  void serve() {
    std::vector<std::thread> connections;
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept(listener_, nullptr, nullptr);
      // The browser opens spare connections that send nothing: each gets a thread of its own.
      if (c >= 0) connections.emplace_back([this, c] { answer(c); });
    }
    for (auto& t : connections) t.join();
  }

  void answer(int c) {
    timeval tv{3, 0};
    ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string req;
    char buf[4096];
    ssize_t n;
    while (req.find("\r\n\r\n") == std::string::npos && (n = ::recv(c, buf, sizeof buf, 0)) > 0)
      req.append(buf, static_cast<std::size_t>(n));
    const auto sp1 = req.find(' ');
    const auto sp2 = req.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) {
      ::close(c);
      return;
    }
    const std::string target = req.substr(sp1 + 1, sp2 - sp1 - 1);
    const auto q = target.find('?');
    const std::string path = target.substr(0, q);
    Page page{404, "<title>missing</title>not here"};
    if (path == "/report") {
      page = {204, ""};
      std::lock_guard lock(mutex_);
      reports_.push_back(q == std::string::npos ? "" : url_decode(target.substr(q + 1)));
      changed_.notify_all();
    } else if (auto it = pages_.find(path); it != pages_.end()) {
      page = it->second;
    }
    const std::string head = "HTTP/1.0 " + std::to_string(page.status) +
                             " X\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                             "Access-Control-Allow-Origin: *\r\nContent-Length: " +
                             std::to_string(page.body.size()) + "\r\n\r\n";
    const std::string all = head + page.body;
    ::send(c, all.data(), all.size(), MSG_NOSIGNAL);
    ::close(c);
  }

  std::map<std::string, Page> pages_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> reports_;
};

// A fresh cache folder and debugging port for each test.
class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.empty());
    cache_home_.set(home_ + "/cache");
    data_home_.set(home_ + "/data");
    debug_port_ = free_port();
    debug_port_variable_.set(std::to_string(debug_port_));
  }

  // Asks the browser, over its debugging endpoint, to close every page.
  void close_all_pages() {
    auto list = http_get(debug_port_, "/json/list");
    if (!list) return;
    std::size_t at = 0;
    while ((at = list->find("\"id\": \"", at)) != std::string::npos) {
      at += 7;
      const auto end = list->find('"', at);
      http_get(debug_port_, "/json/close/" + list->substr(at, end - at));
    }
  }

  test_support::TempFolder folder_{"webhost-browser"};
  std::string home_ = folder_.path();
  test_support::EnvGuard cache_home_{"XDG_CACHE_HOME"}, data_home_{"XDG_DATA_HOME"},
      debug_port_variable_{"CEF_REMOTE_DEBUGGING_PORT"};
  int debug_port_ = 0;
};

}  // namespace framewell_desktop::browser_test
