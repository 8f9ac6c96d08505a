// The engine runtime search: runtime test, candidate list, development fallback, publication.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/startup.hpp"
#include "os/env.hpp"
#include "os/path.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
namespace os = framewell_desktop::os;
namespace app = framewell_desktop::app;
using test_support::TempFolder;

namespace {

// Wraps a filesystem path's native form as an os::Path without converting it.
os::Path native(const fs::path& p) { return os::Path(p.native()); }

// Each case uses a folder holding only its one entry; the four accepted names count whether they
// are files or folders, while near names such as "libcef.so.1" or "cef" do not.
TEST(HasCefRuntime, AcceptsAnyOneMarkerOfAnyKind) {
  struct Case {
    const char* marker;
    bool as_folder;
    bool accepted;
  };
  const Case cases[] = {
      {"libcef.so", false, true},
      {"libcef.so", true, true},
      {"libcef.dll", false, true},
      {"Chromium Embedded Framework.framework", true, true},
      {"Chromium Embedded Framework.framework", false, true},
      {"libcef.so.1", false, false},
      {"cef", true, false},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    if (c.as_folder) folder.folder(c.marker);
    else folder.file(c.marker, "x");
    EXPECT_EQ(app::has_cef_runtime(native(folder.path())), c.accepted) << c.marker << (c.as_folder ? " folder" : " file");
  }
}

// A folder that does not exist and a path that names a file both give false rather than an error.
TEST(HasCefRuntime, FailuresCountAsAbsent) {
  TempFolder folder;
  const auto file = folder.file("plain", "x");
  EXPECT_FALSE(app::has_cef_runtime(folder.path("missing")));
  EXPECT_FALSE(app::has_cef_runtime(native(file))) << "a file is no folder";
}

TEST(ExecutableFolder, PathWithoutParentIsAnError) {
  // "/" has no parent, so the function returns this error text instead of a folder.
  const auto root = app::executable_folder_of(native(fs::path("/")));
  ASSERT_FALSE(root.has_value());
  EXPECT_EQ(root.error(), "CEF executable has no parent directory");
  TempFolder folder;
  const auto exe = folder.path("program");
  // The parent of a path is returned even when no file exists at that path.
  EXPECT_EQ(app::executable_folder_of(native(exe)), native(folder.path()));
}

// Without a ../lib folder the list is exactly the six fixed candidates in this order; each entry
// of ../lib then adds <entry>/resources/cef after them.
TEST(CefRuntimeCandidates, FixedSixThenLibEntriesInListingOrder) {
  TempFolder root;
  const auto e = native(root.folder("app/bin"));
  std::vector<os::Path> expected = {
      e,
      os::path_join(e, "resources/cef"),
      os::path_join(e, "../resources/cef"),
      os::path_join(e, "../Resources/resources/cef"),
      os::path_join(e, "Frameworks"),
      os::path_join(e, "../Frameworks"),
  };
  EXPECT_EQ(app::cef_runtime_candidates(e), expected) << "no ../lib folder adds nothing";

  // Three entries, one of them a file, so the full list below holds 6 + 3 = 9 paths.
  root.folder("app/lib/zeta");
  root.file("app/lib/a-file", "x");
  root.folder("app/lib/alpha");

  // The system's listing order, not sorted; files count as entries too.
  const os::Path lib = os::path_join(e, "../lib");
  for (const auto& entry : fs::directory_iterator(root.path("app/lib")))
    expected.push_back(os::path_join(os::path_join_native(lib, entry.path().filename().native()), "resources/cef"));
  // Checks the expectation itself before comparing: six fixed paths plus three entries.
  ASSERT_EQ(expected.size(), 9u);
  EXPECT_EQ(app::cef_runtime_candidates(e), expected);
}

// A build tree of the machine that built the program: target/<profile>/build/<entries>.
struct DevTree {
  TempFolder project;
  // The search looks under this project for build entries whose names start with the given name
  // followed by "-".
  app::DevBuildTree tree() const { return {native(project.path()), "orvik-engine-binding"}; }
  // Puts a runtime marker at target/<profile>/build/<entry>/out/<leaf>/<marker>.
  void runtime(const char* profile, const char* entry, const char* leaf, const char* marker = "libcef.so") const {
    project.file((fs::path("target") / profile / "build" / entry / "out" / leaf / marker).string(), "x");
  }
  // The path the search builds for that folder, joined step by step as written.
  os::Path match(const char* profile, const char* entry, const char* leaf) const {
    // Joined one part at a time with path_join, so the expected value uses the same separators as
    // the search's result.
    os::Path p = native(project.path());
    for (const char* part : {"target", profile, "build", entry, "out", leaf}) p = os::path_join(p, part);
    return p;
  }
};

TEST(DevCefFallback, FirstMatchingOutEntryOfDebugBeforeRelease) {
  DevTree dev;
  // Names that do not start with "orvik-engine-binding-" are passed over even when they hold a runtime.
  dev.runtime("debug", "orvik-engine-binding", "rt");
  dev.runtime("debug", "orvik-engine-bindingx-1", "rt");
  dev.runtime("debug", "other-1", "rt");
  dev.runtime("release", "orvik-engine-binding-2", "rt");
  // Every debug entry is passed over: "orvik-engine-binding" lacks the "-", and
  // "orvik-engine-bindingx-1" and "other-1" lack the prefix, so the release entry wins.
  EXPECT_EQ(app::dev_cef_fallback(dev.tree()), dev.match("release", "orvik-engine-binding-2", "rt"));

  // An out folder without a marker is skipped while its sibling holding libcef.dll matches, and a
  // debug match now wins over the release one.
  dev.project.folder("target/debug/build/orvik-engine-binding-1/out/no-runtime");
  dev.runtime("debug", "orvik-engine-binding-1", "rt", "libcef.dll");
  EXPECT_EQ(app::dev_cef_fallback(dev.tree()), dev.match("debug", "orvik-engine-binding-1", "rt"));
}

TEST(DevCefFallback, MissingTreeFindsNothing) {
  DevTree dev;
  EXPECT_EQ(app::dev_cef_fallback(dev.tree()), std::nullopt);
  // A build entry without an out folder yields nothing rather than an error.
  dev.project.folder("target/debug/build/orvik-engine-binding-1");  // no "out" folder
  EXPECT_EQ(app::dev_cef_fallback(dev.tree()), std::nullopt);
}

TEST(FindCefRuntime, CandidatesBeforeFallbackAndNoSearchWithoutExecutableFolder) {
  DevTree dev;
  dev.runtime("debug", "orvik-engine-binding-1", "rt");
  TempFolder root;
  const auto e = native(root.folder("bin"));
  // Without an executable folder nothing is searched, not even the development fallback.
  EXPECT_EQ(app::find_cef_runtime(std::nullopt, dev.tree()), std::nullopt);
  // No candidate beside the executable holds a runtime yet, so the fallback's match is returned.
  EXPECT_EQ(app::find_cef_runtime(e, dev.tree()), dev.match("debug", "orvik-engine-binding-1", "rt"));
  root.file("bin/Frameworks/libcef.so", "x");
  // Once a fixed candidate holds a runtime, it wins over the fallback.
  EXPECT_EQ(app::find_cef_runtime(e, dev.tree()), os::path_join(e, "Frameworks"));
}

TEST(PublishCefRuntime, FallbackMatchReplacesInvalidValueAndValidValueStays) {
  DevTree dev;
  dev.runtime("debug", "orvik-engine-binding-1", "rt");
  const auto match = dev.match("debug", "orvik-engine-binding-1", "rt");

#ifdef _WIN32
  // A lone low surrogate, so the value cannot be read as Unicode.
  const os::NativeString invalid = {L'x', wchar_t(0xDC00)};
#else
  // 0xC0 never appears in valid UTF-8, so the value cannot be read as Unicode.
  const os::NativeString invalid = "x\xC0";
#endif
  ASSERT_TRUE(os::set_env_var("CEF_PATH", invalid));
  // An invalid value is searched past as if unset, and the fallback's match is written over it.
  ASSERT_TRUE(app::publish_cef_runtime(dev.tree()));
  EXPECT_EQ(os::env_var_raw("CEF_PATH"), match);

  TempFolder other;
  other.file("libcef.dll", "x");
  ASSERT_TRUE(os::set_env_var("CEF_PATH", native(other.path())));
  ASSERT_TRUE(app::publish_cef_runtime(dev.tree()));
  EXPECT_EQ(os::env_var_raw("CEF_PATH"), native(other.path())) << "a valid value is not searched past";

  ASSERT_TRUE(os::unset_env_var("CEF_PATH"));
  // With no runtime found, publishing still succeeds and CEF_PATH stays unset.
  ASSERT_TRUE(app::publish_cef_runtime(app::DevBuildTree{other.path("none"), "orvik-engine-binding"}));
  EXPECT_EQ(os::env_var_raw("CEF_PATH"), std::nullopt) << "nothing found leaves the variable alone";
}

}  // namespace
