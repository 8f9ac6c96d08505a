// Running the installed shell for end-to-end tests: a private X server, the engine's debugging
// endpoint, the processes a run leaves behind, and screenshots. POSIX only.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/child.hpp"
#include "support/http.hpp"
#include "support/posix/private_display.hpp"
#include "support/temp_folder.hpp"

namespace test_support {

// The folder of the build's installed layout: <build>/dist/linux beside <build>/bin.
inline std::filesystem::path installed_layout() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "dist" / "linux";
}

struct PageTarget {
  std::string url;
  std::string title;
};

// The page targets that the engine's debugging endpoint lists.
inline std::vector<PageTarget> page_targets(std::uint16_t debug_port) {
  std::vector<PageTarget> pages;
  const auto list = http_get(debug_port, "/json/list", std::chrono::seconds(3));
  if (!list) return pages;
  // Each target is one flat object; its "url" holds no quote (percent-encoded or plain ASCII).
  static const std::regex target(R"(\{[^{}]*\})");
  static const std::regex url(R"re("url"\s*:\s*"([^"]*)")re");
  static const std::regex title(R"re("title"\s*:\s*"((?:[^"\\]|\\.)*)")re");
  for (auto it = std::sregex_iterator(list->begin(), list->end(), target); it != std::sregex_iterator(); ++it) {
    const std::string object = it->str();
    if (!std::regex_search(object, std::regex(R"re("type"\s*:\s*"page")re"))) continue;
    PageTarget page;
    std::smatch m;
    if (std::regex_search(object, m, url)) page.url = m[1];
    if (std::regex_search(object, m, title)) page.title = m[1];
    pages.push_back(std::move(page));
  }
  return pages;
}

// Polls until a listed page satisfies the predicate; that page, or nullopt.
template <class Pred>
std::optional<PageTarget> wait_for_page(std::uint16_t debug_port, Pred pred, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& page : page_targets(debug_port))
      if (pred(page)) return page;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

struct ProcessInfo {
  pid_t pid;
  pid_t parent;
  std::vector<std::string> argv;
};

inline std::vector<std::string> split_nul(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < s.size()) {
    auto end = s.find('\0', start);
    if (end == std::string::npos) end = s.size();
    out.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Every live process whose environment mentions the marker (tests give each run a unique one).
inline std::vector<ProcessInfo> processes_marked(const std::string& marker) {
  std::vector<ProcessInfo> found;
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  while (dirent* e = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0 || pid == ::getpid()) continue;
    const std::string base = "/proc/" + std::to_string(pid);
    if (read_text(base + "/environ").find(marker) == std::string::npos) continue;
    const std::string stat = read_text(base + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = stat[close + 2];
    if (state == 'Z') continue;
    ProcessInfo info{pid, static_cast<pid_t>(std::atoi(stat.c_str() + close + 4)), split_nul(read_text(base + "/cmdline"))};
    found.push_back(std::move(info));
  }
  ::closedir(proc);
  return found;
}

inline void kill_marked(const std::string& marker) {
  for (int round = 0; round < 3; ++round) {
    const auto left = processes_marked(marker);
    if (left.empty()) return;
    for (const auto& p : left) ::kill(p.pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace test_support
