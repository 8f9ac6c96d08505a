// POSIX-only behaviour of the OS layer: byte-string values, links, system message texts,
// thread attributes and the user's folders.
#include <gtest/gtest.h>
#include <pthread.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "app/startup.hpp"
#include "os/env.hpp"
#include "os/error.hpp"
#include "os/fs.hpp"
#include "os/thread.hpp"
#include "os/user_dirs.hpp"
#include "support/env_guard.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
namespace os = framewell_desktop::os;

TEST(PosixEnv, InvalidUtf8CountsAsAbsentButRawReadsIt) {
  ASSERT_EQ(::setenv("ORVIK_FOUNDATION_BYTES", "ok\xFF\xFE", 1), 0);
  EXPECT_EQ(os::env_var("ORVIK_FOUNDATION_BYTES"), std::nullopt);
  EXPECT_EQ(os::env_var_raw("ORVIK_FOUNDATION_BYTES"), "ok\xFF\xFE");
}

TEST(PosixErrorText, SystemMessageAndCode) {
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
  fs::create_symlink(folder.path("loop"), folder.path("loop"));
  EXPECT_TRUE(os::path_exists(folder.path("to-file")));
  EXPECT_TRUE(os::path_exists(folder.path("to-dir")));
  EXPECT_FALSE(os::path_exists(folder.path("dangling")));
  EXPECT_FALSE(os::path_exists(folder.path("loop")));

  // The runtime test follows links too: a broken one counts as absent.
  test_support::TempFolder runtime;
  fs::create_symlink(folder.path("gone"), runtime.path("libcef.so"));
  EXPECT_FALSE(framewell_desktop::app::has_cef_runtime(runtime.path()));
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
  EXPECT_EQ((*entry)->name, "bad\xFF");
  EXPECT_EQ((*entry)->path, folder.path() + "/bad\xFF");
}

TEST(PosixThread, StackSizeAndNameReachTheThread) {
  constexpr std::size_t stack = std::size_t{8} * 1024 * 1024 + 4096 * 3;  // no default size
  std::size_t seen_stack = 0;
  char seen_name[32] = {};
  const auto ran = os::run_thread_and_join(stack, "fw-a-rather-long-thread-name", [&] {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &seen_stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), seen_name, sizeof seen_name);
  });
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_GE(seen_stack, stack);
  EXPECT_STREQ(seen_name, "fw-a-rather-lon") << "Linux keeps the first 15 bytes";
}

TEST(PosixUserFolders, BaseFoldersOrTheirDefaultsInTheHomeFolder) {
  test_support::EnvGuard home{"HOME"}, data{"XDG_DATA_HOME"}, cache{"XDG_CACHE_HOME"};
  data.set("/xdg/data");
  cache.set("relative/cache");  // relative values are ignored
  home.set("/home/someone");
  EXPECT_EQ(os::user_data_dir(), "/xdg/data");
  EXPECT_EQ(os::user_local_data_dir(), "/home/someone/.cache");

  // Without HOME (or with an empty one) the home folder is the user's entry in the password
  // database.
  data.unset();
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  const std::string account_home = entry->pw_dir;
  for (const bool empty : {false, true}) {
    if (empty)
      home.set("");
    else
      home.unset();
    EXPECT_EQ(os::user_data_dir(), account_home + "/.local/share");
    EXPECT_EQ(os::user_local_data_dir(), account_home + "/.cache");
  }
}
