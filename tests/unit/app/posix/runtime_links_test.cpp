// The engine runtime's presence is told through links as the system sees them.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/startup.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;

TEST(PosixLinks, TheRuntimeTestFollowsLinksAndABrokenOneCountsAsAbsent) {
  test_support::TempFolder folder;
  const auto target_dir = folder.folder("target-dir");
  test_support::TempFolder runtime;
  fs::create_symlink(folder.path("gone"), runtime.path("libcef.so"));
  EXPECT_FALSE(framewell_desktop::app::has_cef_runtime(runtime.path()));
  fs::create_symlink(target_dir, runtime.path("libcef.dll"));
  EXPECT_TRUE(framewell_desktop::app::has_cef_runtime(runtime.path()));
}
