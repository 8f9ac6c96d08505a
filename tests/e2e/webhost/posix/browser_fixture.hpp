// What the real-browser tests share: a private X server, a loopback HTTP server that records what
// pages report, and a fresh profile and debugging port per test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/display.hpp"
#include "support/env_guard.hpp"
#include "support/http.hpp"
#include "support/posix/http_server.hpp"
#include "support/temp_folder.hpp"

namespace framewell_desktop::browser_test {

using namespace std::chrono_literals;

using test_support::free_port;
using test_support::http_get;
using test_support::port_accepts;

// One Xvfb for the whole test binary, on a display number that it picks itself.
class XServer : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(test_support::ensure_test_display("1920x1080x24")) << "Xvfb did not report its display"; }
};

// Serves fixed pages by path and records the query text of every request to "/report".
class PageServer {
 public:
  struct Page {
    int status = 200;
    std::string body;
  };

  explicit PageServer(const std::map<std::string, Page>& pages) {
    for (const auto& [path, page] : pages) server_.route(path, html(page));
    server_.route("/report", html({204, ""}));
    server_.otherwise(html({404, "<title>missing</title>not here"}));
  }

  int port() const { return server_.port(); }
  std::string url(const std::string& path) const { return server_.origin() + path; }

  std::vector<std::string> reports() { return reports_in(server_.received()); }
  // Waits until a report satisfies the test, or the time is up.
  bool wait_for(const std::function<bool(const std::vector<std::string>&)>& done, std::chrono::seconds limit = 30s) {
    return server_.wait_until([&](const std::vector<test_support::Received>& all) { return done(reports_in(all)); },
                              limit);
  }

 private:
  static test_support::LoopbackHttp::Route html(const Page& page) {
    return {"text/html; charset=utf-8", page.body, {{"Access-Control-Allow-Origin", "*"}}, false, page.status};
  }
  static std::vector<std::string> reports_in(const std::vector<test_support::Received>& all) {
    std::vector<std::string> reports;
    for (const auto& r : all) {
      const auto q = r.path.find('?');
      if (r.path.substr(0, q) == "/report")
        reports.push_back(q == std::string::npos ? "" : test_support::url_decode(r.path.substr(q + 1)));
    }
    return reports;
  }

  test_support::LoopbackHttp server_;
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
