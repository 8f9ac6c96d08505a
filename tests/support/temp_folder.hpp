// A fresh folder of the test's own under the system's temporary folder, removed with everything
// in it when the test is done.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "os/fs.hpp"
#include "os/native.hpp"
#include "os/path.hpp"

namespace test_support {

namespace temp_folder_detail {

namespace fs = std::filesystem;

// One pass over the tree: removes what can go now, what is in a folder before the folder. Links
// are removed, never followed.
inline void remove_pass(const fs::path& p) {
  std::error_code ec;
  if (fs::symlink_status(p, ec).type() == fs::file_type::directory) {
    std::vector<fs::path> children;
    for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
    for (const auto& child : children) remove_pass(child);
  }
  fs::remove(p, ec);
}

inline void list_tree(const fs::path& p, std::vector<fs::path>& out) {
  std::error_code ec;
  const auto type = fs::symlink_status(p, ec).type();
  if (type == fs::file_type::not_found) return;
  out.push_back(p);
  if (type != fs::file_type::directory) return;
  for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) list_tree(it->path(), out);
}

}  // namespace temp_folder_detail

// Removes the folder and everything in it, giving up after the limit; what is left then (empty
// when all is gone).
//
// On Windows a file that another process still holds open does not go at once: deleting it
// leaves it listed until the last handle closes, and a second delete fails meanwhile. Under Wine
// that is the usual case right after a console child (a sidecar) has ended: the console host
// that the child started took copies of its handles, its output files among them, and ends a
// moment after the child. std::filesystem::remove_all of this toolchain's runtime spins over such
// a file, and when the file vanishes while it spins it can go on spinning for good (a test that
// printed RUN and nothing more). So each pass here removes what it can and the passes repeat,
// with a pause, until the folder is gone or the time is up.
inline std::vector<std::filesystem::path> remove_tree(const std::filesystem::path& root,
                                                      std::chrono::milliseconds limit) {
  namespace fs = std::filesystem;
  const auto give_up = std::chrono::steady_clock::now() + limit;
  for (;;) {
    temp_folder_detail::remove_pass(root);
    std::error_code ec;
    if (fs::symlink_status(root, ec).type() == fs::file_type::not_found) return {};
    if (std::chrono::steady_clock::now() >= give_up) {
      std::vector<fs::path> left;
      temp_folder_detail::list_tree(root, left);
      return left;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

class TempFolder {
 public:
  using Path = framewell_desktop::os::Path;

  // The folder's name starts "orvik-<tag>-" and ends in random digits no other folder has yet.
  explicit TempFolder(std::string_view tag = "test") {
    namespace os = framewell_desktop::os;
    std::random_device seed;
    const Path base = os::temp_dir();
    (void)os::create_dir_all(base);  // a temporary folder a test named may not exist yet
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name = "orvik-" + std::string(tag) + "-" + std::to_string(seed()) + "-" + std::to_string(seed());
      Path candidate = os::path_join(base, name);
      std::error_code ec;
      if (std::filesystem::create_directory(std::filesystem::path(candidate), ec)) {
        root_ = std::move(candidate);
        return;
      }
    }
    ADD_FAILURE() << "cannot create a temporary folder under " << os::to_utf8_lossy(base);
  }
  // Whatever a test started holds no file here for long once it has ended: a file still held
  // after a minute is a process the test left behind, and fails the test.
  ~TempFolder() {
    if (root_.empty()) return;
    const auto left = remove_tree(std::filesystem::path(root_), std::chrono::seconds(60));
    if (!left.empty()) {
      std::string names;
      for (const auto& p : left) names += "\n  " + framewell_desktop::os::to_utf8_lossy(p.native());
      ADD_FAILURE() << "the temporary folder could not be removed within 60 s; still there:" << names;
    }
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder itself.
  const Path& path() const { return root_; }
  // A path below the folder (UTF-8, joined by the platform's rules); nothing is created.
  Path path(std::string_view relative) const { return framewell_desktop::os::path_join(root_, relative); }
  // A folder below the folder, created with its parents.
  Path folder(std::string_view relative) const {
    const Path p = path(relative);
    EXPECT_TRUE(framewell_desktop::os::create_dir_all(p).has_value()) << relative;
    return p;
  }
  // A file below the folder holding the given bytes, created with its parent folders.
  Path file(std::string_view relative, std::string_view bytes = "") const {
    namespace os = framewell_desktop::os;
    const Path p = path(relative);
    if (auto parent = os::path_parent(p)) {
      EXPECT_TRUE(os::create_dir_all(*parent).has_value()) << relative;
    }
    EXPECT_TRUE(os::write_file(p, bytes).has_value()) << relative;
    return p;
  }

 private:
  Path root_;
};

}  // namespace test_support
