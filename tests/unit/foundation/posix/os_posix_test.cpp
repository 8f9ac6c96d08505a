// POSIX-only behaviour of the OS layer: byte-string values, links, system message texts.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "app/startup.hpp"
#include "os/env.hpp"
#include "os/error.hpp"
#include "os/fs.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
namespace os = framewell_desktop::os;

TEST(PosixEnv, InvalidUtf8CountsAsAbsentButRawReadsIt) {
  // The final 1 overwrites any value already set; the value is "ok" followed by two bytes that do
  // not form valid UTF-8.
  ASSERT_EQ(::setenv("ORVIK_FOUNDATION_BYTES", "ok\xFF\xFE", 1), 0);
  EXPECT_EQ(os::env_var("ORVIK_FOUNDATION_BYTES"), std::nullopt);
  // The raw read returns the exact bytes, while the checked read treats them as no value at all.
  EXPECT_EQ(os::env_var_raw("ORVIK_FOUNDATION_BYTES"), "ok\xFF\xFE");
}

TEST(PosixErrorText, SystemMessageAndCode) {
  // The expected strings are the system's own message followed by the numeric code, so they depend
  // on the C library's wording.
  EXPECT_EQ(os::os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os::os_error_text(EACCES), "Permission denied (os error 13)");
}

TEST(PosixLinks, MetadataFollowsLinks) {
  test_support::TempFolder folder;
  const auto target = folder.file("target", "x");
  const auto target_dir = folder.folder("target-dir");
  fs::create_symlink(target, folder.path("to-file"));
  fs::create_symlink(target_dir, folder.path("to-dir"));
  fs::create_symlink(folder.path("gone"), folder.path("dangling"));
  // A link that points at itself cannot be resolved, and like the dangling one it counts as absent
  // rather than as an error.
  fs::create_symlink(folder.path("loop"), folder.path("loop"));
  EXPECT_TRUE(os::path_exists(folder.path("to-file")));
  EXPECT_TRUE(os::path_exists(folder.path("to-dir")));
  EXPECT_FALSE(os::path_exists(folder.path("dangling")));
  EXPECT_FALSE(os::path_exists(folder.path("loop")));

  // The runtime test follows links too: a broken one counts as absent.
  test_support::TempFolder runtime;
  fs::create_symlink(folder.path("gone"), runtime.path("libcef.so"));
  EXPECT_FALSE(framewell_desktop::app::has_cef_runtime(runtime.path()));
  // A link to a folder under the library's name is enough for the check to pass, so it does not
  // demand a regular file.
  fs::create_symlink(target_dir, runtime.path("libcef.dll"));
  EXPECT_TRUE(framewell_desktop::app::has_cef_runtime(runtime.path()));
}

TEST(PosixReadDir, NamesThatAreNotUtf8AreKept) {
  test_support::TempFolder folder;
  folder.file("bad\xFF", "x");
  auto listing = os::read_dir_owned(folder.path());
  ASSERT_TRUE(listing.has_value());
  auto entry = listing->next();
  ASSERT_TRUE(entry && entry->has_value());
  // The name and the joined path keep the invalid byte as it is instead of replacing it.
  EXPECT_EQ((*entry)->name, "bad\xFF");
  EXPECT_EQ((*entry)->path, folder.path() + "/bad\xFF");
}
