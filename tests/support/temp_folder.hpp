// A fresh folder of the test's own under the system's temporary folder, removed with everything
// in it when the test is done.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "os/fs.hpp"
#include "os/native.hpp"
#include "os/path.hpp"

namespace test_support {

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
  ~TempFolder() {
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(std::filesystem::path(root_), ignored);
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
