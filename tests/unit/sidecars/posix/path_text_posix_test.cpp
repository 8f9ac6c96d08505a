// Path text and per-user folders by the Linux port's rules.
#include <gtest/gtest.h>

#include <cstdio>

#include "sidecars/data_dir.hpp"
#include "sidecars/environment.hpp"
#include "unit/sidecars/support.hpp"
#include "webhost/app.hpp"

namespace fw = framewell_desktop;
namespace os = framewell_desktop::os;
namespace webhost = framewell_desktop::webhost;
using sidecar_test::EnvGuard;

namespace {

// Both per-user folders in the cases below end in this identifier as their last folder name.
constexpr const char* identifier = "org.orvik.sidecar-env-test";

// Gives an app with no engine whose config holds only the identifier, which is all the folder
// lookups read.
webhost::AppHandle test_app() {
  webhost::GeneratedContext context;
  context.config.identifier = identifier;
  return webhost::make_engineless_app_handle(webhost::new_app_builder(), std::move(context));
}

TEST(PosixPathText, DisplayRebuildsByPosixRules) {
  struct Case {
    std::string path, display;
  };
  // Repeated slashes and single dots collapse and a trailing slash goes, but '..' parts stay as
  // written. A leading '.' survives only as the first part, so './a/./b' gives './a/b' and './'
  // gives '.'. An invalid byte such as FF becomes U+FFFD, encoded as EF BF BD.
  const Case cases[] = {
      {"/srv//data/./x/", "/srv/data/x"},
      {"./a/./b", "./a/b"},
      {".", "."},
      {"./", "."},
      {"a/./.", "a"},
      {"a/../b/..", "a/../b/.."},
      {"//x", "/x"},
      {"/", "/"},
      {"///", "/"},
      {"", ""},
      {"\\\\?\\C:\\Data", "\\\\?\\C:\\Data"},  // backslashes are ordinary characters here
      {"/a\xFF/b", "/a\xEF\xBF\xBD/b"},
  };
  for (const auto& c : cases) EXPECT_EQ(os::path_display_string(c.path), c.display) << c.path;
}

// Unlike the display form, the lossy text keeps separators and dots as they are. The cut-short
// lead byte C3 before '(' and the byte FF each become one replacement character, and '(' itself is
// kept.
TEST(PosixPathText, PlainTextOnlyReplacesInvalidBytes) {
  EXPECT_EQ(os::to_utf8_lossy("/a//./b/"), "/a//./b/");
  EXPECT_EQ(os::to_utf8_lossy("/a\xC3(\xFF"), "/a\xEF\xBF\xBD(\xEF\xBF\xBD");
}

TEST(PosixDataDir, HostFoldersFollowTheBaseFolderVariables) {
  EnvGuard data{"FRAMEWELL_DATA_DIR"}, home{"HOME"}, xdg_data{"XDG_DATA_HOME"}, xdg_cache{"XDG_CACHE_HOME"};
  // FRAMEWELL_DATA_DIR is unset so that both folders come from the base-folder variables and HOME.
  data.unset();
  home.set("/home/someone");
  const auto app = test_app();
  const std::string id = identifier;

  struct Case {
    std::optional<std::string> xdg;
    std::string data_dir, cache_dir;
  };
  // An absolute base-folder value is used for both folders. An unset, empty or relative value
  // falls back to HOME, with .local/share for data and .cache for the cache-based folder.
  const Case cases[] = {
      {"/xdg/base", "/xdg/base/" + id, "/xdg/base/" + id},
      {std::nullopt, "/home/someone/.local/share/" + id, "/home/someone/.cache/" + id},
      {"", "/home/someone/.local/share/" + id, "/home/someone/.cache/" + id},
      {"relative/base", "/home/someone/.local/share/" + id, "/home/someone/.cache/" + id},
  };
  for (const auto& c : cases) {
    // Both variables take the same value in each case, so a single expected base covers data and
    // cache alike.
    if (c.xdg) {
      xdg_data.set(*c.xdg);
      xdg_cache.set(*c.xdg);
    } else {
      xdg_data.unset();
      xdg_cache.unset();
    }
    const auto folder = fw::resolve_data_dir(app);
    ASSERT_TRUE(folder.has_value()) << folder.error();
    EXPECT_EQ(*folder, c.data_dir);
    const auto local = webhost::resolve_app_local_data_dir(app);
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(*local, c.cache_dir);
  }
}

TEST(PosixDataDir, SimplifiedDataFolderReachesTheSidecars) {
  EnvGuard data{"FRAMEWELL_DATA_DIR"}, temp{"TMPDIR"};
  sidecar_test::TempFolder tree;
  temp.set(tree.path());
  // The folder keeps its raw text, as the path_join result still showing '//' and './' proves. The
  // environment built from the display form gets the simplified text, and DATABASE_URL appends
  // database.sqlite to it.
  data.set("/srv//data/./x/");
  const auto folder = fw::resolve_data_dir(test_app());
  ASSERT_TRUE(folder.has_value());
  const std::string d = os::path_display_string(*folder);
  const auto env = fw::build_sidecar_environment(3000, 3001, d, "/nonexistent/server");
  EXPECT_EQ(sidecar_test::value_of(env, "FRAMEWELL_DATA_DIR"), "/srv/data/x");
  EXPECT_EQ(sidecar_test::value_of(env, "DATABASE_URL"), "/srv/data/x/database.sqlite");
  EXPECT_EQ(os::to_utf8_lossy(os::path_join(*folder, "logs")), "/srv//data/./x/logs");
}

TEST(PosixEnvironment, RuntimeFolderNamedInInvalidUnicodeIsNotRead) {
  EnvGuard cef{"CEF_PATH"}, temp{"TMPDIR"};
  sidecar_test::TempFolder tree;
  temp.set(tree.path());
  // The runtime folder's name ends in the byte FF, which is not valid UTF-8.
  const std::string runtime = tree.path() + "/cef\xFF";
  tree.file("cef\xFF/codecs.marker", "proprietary_codecs=true");
  const auto codec = [] {
    return sidecar_test::value_of(fw::build_sidecar_environment(1, 2, "d", "/nonexistent/server"), "FRAMEWELL_PROXY_CODEC");
  };
  // set_native hands the raw bytes through. With the name refused, the codec stays vp9 even though
  // the marker asks for proprietary codecs.
  cef.set_native(runtime);
  EXPECT_EQ(codec(), "vp9");
  // The same marker under a valid name is read: the refusal above is about the name alone.
  ASSERT_EQ(::rename(runtime.c_str(), (tree.path() + "/cef").c_str()), 0);
  cef.set_native(tree.path() + "/cef");
  // Once the marker is read, proprietary_codecs=true yields h264.
  EXPECT_EQ(codec(), "h264");
}

}  // namespace
