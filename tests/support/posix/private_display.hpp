// A private X server of a test's own, which the test can also end. POSIX only.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/child.hpp"
#include "support/temp_folder.hpp"

namespace test_support {

// A private X server on a display number that no other server uses.
class PrivateDisplay {
 public:
  // The server picks a free number itself and writes it to its standard output (-displayfd): it
  // takes over a number whose lock file a server that was killed left behind.
  PrivateDisplay(const std::string& marker, const TempFolder& dir) {
    const std::string number_file = dir.path("xvfb.out");
    server_.emplace(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24",
                                             "-nolisten", "tcp"},
                    environment_with({{"FW_E2E_MARKER", marker}}), number_file, dir.path("xvfb.err"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string text = read_text(number_file);
      if (const auto end = text.find('\n'); end != std::string::npos && end > 0) {
        name_ = ":" + text.substr(0, end);
        return;
      }
      if (server_->wait_for_exit(std::chrono::milliseconds(0))) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    server_.reset();
  }
  bool ready() const { return !name_.empty(); }
  const std::string& name() const { return name_; }
  // Ends the server, as a session's end or a crash would, and waits for it.
  void end() { server_.reset(); }

  // A picture of the whole screen, as a PNG file.
  bool screenshot(const std::string& path) const {
    Child import({"/usr/bin/import", "-display", name_, "-window", "root", path}, environment_with({}), "/dev/null",
                 "/dev/null");
    return import.wait_for_exit(std::chrono::seconds(20)) == 0;
  }

  // The visible X windows whose name matches the pattern, by xdotool.
  std::vector<std::string> windows_named(const std::string& pattern) const {
    TempFolder out("xdotool");
    Child search({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", pattern}, environment_with({{"DISPLAY", name_}}),
                 out.path("ids"), "/dev/null");
    search.wait_for_exit(std::chrono::seconds(10));
    std::vector<std::string> ids;
    std::string all = read_text(out.path("ids"));
    for (std::size_t start = 0, end; start < all.size(); start = end + 1) {
      end = all.find('\n', start);
      if (end == std::string::npos) end = all.size();
      if (end > start) ids.push_back(all.substr(start, end - start));
    }
    return ids;
  }

 private:
  std::optional<Child> server_;
  std::string name_;
};

}  // namespace test_support
