// Extended-length folders (with the "\\?\" prefix): joined, listed and searched for the engine runtime.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/startup.hpp"
#include "os/fs.hpp"
#include "os/path.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
namespace os = framewell_desktop::os;

namespace {

TEST(WinPaths, ExtendedLengthFolderListsAndFindsRuntime) {
  test_support::TempFolder root;
  root.file("app/resources/cef/libcef.dll", "x");
  const auto bin = root.folder("app/bin");
  // After "\\?\" only "\" separates, so the folder is written with "\" throughout.
  const os::Path e = L"\\\\?\\" + fs::absolute(bin).make_preferred().native();
  ASSERT_TRUE(os::path_exists(e));
  // "../resources/cef" is resolved while joining: the system would not resolve it after "\\?\".
  const os::Path candidate = os::path_join(e, "../resources/cef");
  EXPECT_EQ(candidate, L"\\\\?\\" + fs::absolute(root.path("app")).make_preferred().native() + L"\\resources\\cef");
  EXPECT_TRUE(framewell_desktop::app::has_cef_runtime(candidate));

  root.file("app/bin/entry", "x");
  auto listing = os::read_dir_owned(e);
  ASSERT_TRUE(listing.has_value()) << listing.error();
  auto entry = listing->next();
  ASSERT_TRUE(entry && entry->has_value());
  EXPECT_EQ((*entry)->path, e + L"\\entry");
  EXPECT_TRUE(os::path_exists((*entry)->path));
}

}  // namespace
