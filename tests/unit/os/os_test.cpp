// The OS layer on this target: environment, executable and working folder, entry metadata,
// folder listings and error texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "os/env.hpp"
#include "os/error.hpp"
#include "os/fs.hpp"
#include "os/path.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
namespace os = framewell_desktop::os;
using test_support::TempFolder;

namespace {

// Builds an os::Path from the platform's native string form, wide on Windows, so no UTF-8
// conversion takes place.
os::Path native(const fs::path& p) { return os::Path(p.native()); }

bool ends_with(const std::string& s, const std::string& tail) { return s.size() >= tail.size() && s.ends_with(tail); }

TEST(Env, PresenceAndValues) {
  const std::string name = "ORVIK_FOUNDATION_TEST_VAR";
  // Clears any value left by an earlier run or inherited from the parent before the absent case is
  // checked.
  ASSERT_TRUE(os::unset_env_var(name));
  EXPECT_EQ(os::env_var(name), std::nullopt);
  EXPECT_EQ(os::env_var_raw(name), std::nullopt);

  ASSERT_TRUE(os::set_env_var(name, os::NativeString()));
  // An empty value reads back as an empty string, not as nullopt, so present-but-empty stays
  // distinct from absent.
  EXPECT_EQ(os::env_var(name), "") << "an empty value is present";
  EXPECT_EQ(os::env_var_raw(name), os::NativeString());

  const std::string unicode = "caf\xC3\xA9 \xF0\x9F\x8E\xAC";  // a letter beyond ASCII and one beyond the BMP
  ASSERT_TRUE(os::set_env_var(name, os::from_utf8(unicode)));
  EXPECT_EQ(os::env_var(name), unicode);

  const std::string long_value(20000, 'v');  // beyond any first guess of a buffer size, within the system limit
  ASSERT_TRUE(os::set_env_var(name, os::from_utf8(long_value)));
  const auto long_read = os::env_var(name);
  ASSERT_TRUE(long_read.has_value());
  EXPECT_EQ(long_read->size(), long_value.size());
  // The size is compared first so a mismatch reports a short length instead of printing two
  // 20000-byte strings.
  EXPECT_TRUE(*long_read == long_value);

  ASSERT_TRUE(os::unset_env_var(name));
  EXPECT_EQ(os::env_var_raw(name), std::nullopt);
  EXPECT_TRUE(os::unset_env_var(name)) << "removing an absent variable is no failure";
}

TEST(Env, WriteFailureIsText) {
  // A name containing "=" is rejected by the system, and the failure comes back as text that
  // carries the OS code.
  const auto r = os::set_env_var("BAD=NAME", os::from_utf8("x"));
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().find(" (os error "), std::string::npos) << r.error();
}

TEST(Env, SnapshotHoldsSetVariable) {
  // The value itself holds an "=", which checks that the snapshot splits each entry only at its
  // first one.
  ASSERT_TRUE(os::set_env_var("ORVIK_FOUNDATION_SNAPSHOT", os::from_utf8("a=b")));
  const auto all = os::env_snapshot();
  const auto found = std::find_if(all.begin(), all.end(), [](const auto& kv) {
    return kv.first == os::from_utf8("ORVIK_FOUNDATION_SNAPSHOT");
  });
  ASSERT_NE(found, all.end());
  EXPECT_EQ(found->second, os::from_utf8("a=b")) << "only the first \"=\" separates";
}

TEST(ExecutableAndWorkingFolder, ExecutablePathNamesThisProgram) {
  const auto exe = os::current_exe_path();
  ASSERT_TRUE(exe.has_value()) << exe.error();
  // The test binary is named test_os, with ".exe" or nothing appended depending on the platform.
  EXPECT_EQ(os::path_file_name(*exe), os::from_utf8("test_os" + std::string(os::exe_suffix)));
  EXPECT_TRUE(fs::path(*exe).is_absolute());
  EXPECT_TRUE(os::path_exists(*exe));
}

TEST(ExecutableAndWorkingFolder, SetAndReadBack) {
  TempFolder folder;
  const auto before = os::current_dir();
  ASSERT_TRUE(before.has_value());
  // This changes the working folder for the whole process; the checks up to the restore below are
  // non-fatal, so a failure among them still reaches the restore.
  ASSERT_TRUE(os::set_current_dir(native(folder.path())));
  EXPECT_TRUE(fs::equivalent(fs::path(*os::current_dir()), folder.path()));
  // Relative paths now resolve against it.
  folder.file("here.txt", "x");
  EXPECT_TRUE(os::path_exists(os::from_utf8("here.txt")));
  ASSERT_TRUE(os::set_current_dir(*before));

  // Code 2 is "not found" on both POSIX and Windows, which is why the same tail is expected on
  // every target.
  const auto missing = os::set_current_dir(folder.path("missing"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(ends_with(missing.error(), " (os error 2)")) << missing.error();
}

TEST(PathExists, FilesAndFoldersCountOthersDoNot) {
  TempFolder folder;
  const auto file = folder.file("file.txt", "x");
  const auto dir = folder.folder("sub");
  EXPECT_TRUE(os::path_exists(native(file)));
  EXPECT_TRUE(os::path_exists(native(dir)));
  EXPECT_FALSE(os::path_exists(folder.path("missing")));
  // A path below a regular file does not exist and is not reported as a failure either.
  EXPECT_FALSE(os::path_exists(native(fs::path(file) / "inside-a-file")));
  // An empty path counts as absent.
  EXPECT_FALSE(os::path_exists(os::Path()));
}

TEST(ReadDir, SystemOrderWithoutDotEntries) {
  TempFolder folder;
  for (const char* name : {"m", "b", "z.txt", "a"}) folder.file(name, "x");
  folder.folder("dir");
  std::vector<os::Path> system_order;
  // std::filesystem's listing also leaves out "." and "..", so its order serves as the expected
  // system order.
  for (const auto& e : fs::directory_iterator(folder.path())) system_order.push_back(native(e.path().filename()));

  auto listing = os::read_dir_owned(native(folder.path()));
  ASSERT_TRUE(listing.has_value()) << listing.error();
  std::vector<os::Path> names;
  // next() returns an empty optional at the end of the listing, and each entry it does return may
  // carry an error of its own.
  while (auto entry = listing->next()) {
    ASSERT_TRUE(entry->has_value()) << entry->error();
    // Each entry's path must be the listed folder joined with that entry's name.
    EXPECT_EQ((*entry)->path, os::path_join_native(native(folder.path()), (*entry)->name));
    names.push_back((*entry)->name);
  }
  EXPECT_EQ(names, system_order);
  EXPECT_FALSE(listing->next().has_value()) << "an ended listing stays ended";
}

TEST(ReadDir, EmptyFolderAndFailures) {
  TempFolder folder;
  auto empty = os::read_dir_owned(native(folder.path()));
  ASSERT_TRUE(empty.has_value()) << empty.error();
  // In an empty folder the very first call already signals the end.
  EXPECT_FALSE(empty->next().has_value());

  const auto missing = os::read_dir_owned(folder.path("missing"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().find(" (os error "), std::string::npos) << missing.error();
  // Listing a regular file fails instead of yielding an empty listing.
  const auto file = os::read_dir_owned(native(folder.file("f", "x")));
  EXPECT_FALSE(file.has_value());
}

TEST(OsErrorText, MessageOrFallbackAlwaysWithSignedCode) {
  struct Case {
    std::int32_t code;
    bool system_has_message;
  };
  // 2 and 5 are "not found" and "access denied" on both systems; -1 and an HRESULT-like value
  // have a message on some systems only.
  for (const Case c : {Case{2, true}, Case{5, true}, Case{-1, false}, Case{-536866252, false}}) {
    const std::string text = os::os_error_text(c.code);
    const std::string code = std::to_string(c.code);
    // The fallback form, used when no system message exists, names the code and what
    // FormatMessageW() returned; only codes expected to lack a message may take it.
    if (text.starts_with("OS Error ")) {
      EXPECT_FALSE(c.system_has_message) << text;
      EXPECT_TRUE(text.starts_with("OS Error " + code + " (FormatMessageW() returned ")) << text;
      EXPECT_TRUE(ends_with(text, ")")) << text;
      continue;
    }
    // The code is printed signed, so -1 gives " (os error -1)" and not its unsigned form.
    const std::string tail = " (os error " + code + ")";
    ASSERT_TRUE(ends_with(text, tail)) << text;
    const std::string message = text.substr(0, text.size() - tail.size());
    ASSERT_FALSE(message.empty()) << text;
    const char last = message.back();
    // System messages can end in a line break, so the message must have its trailing white space
    // removed before the code is appended.
    EXPECT_FALSE(last == ' ' || last == '\n' || last == '\r' || last == '\t') << text;
  }
}

}  // namespace
