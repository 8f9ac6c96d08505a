// The sidecars' environment built against real folders and files.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "sidecars/data_dir.hpp"
#include "sidecars/environment.hpp"
#include "unit/sidecars/support.hpp"

namespace fw = framewell_desktop;
namespace os = framewell_desktop::os;
using sidecar_test::EnvGuard;
using sidecar_test::TempFolder;
using sidecar_test::value_of;

namespace {

// Expected values are built with this separator rather than a literal, so each expectation holds
// with ';' on Windows and ':' elsewhere.
constexpr char sep = os::search_path_separator;

#ifdef _WIN32
// The browser's place relative to the server root; HeadlessBrowserIsTheTwentiethPairWhenPresent
// creates a file at exactly this place.
constexpr std::string_view headless_browser =
    "node_modules/.remotion/chrome-headless-shell/win64/chrome-headless-shell-win64/chrome-headless-shell.exe";
#else
constexpr std::string_view headless_browser =
    "node_modules/.remotion/chrome-headless-shell/linux64/chrome-headless-shell-linux64/chrome-headless-shell";
#endif

// Each test starts with CEF_PATH and PATH unset and with the temporary-folder variable pointing
// into its own tree. The guards put all three variables back when the test ends.
class SidecarEnvironmentTest : public ::testing::Test {
 protected:
  // The guards read their saved values at construction, which comes before SetUp, so these changes
  // are undone after each test.
  void SetUp() override {
    cef_.unset();
    path_.unset();
    // The sidecars' temporary folder lands in this test's own tree, in a folder not made yet.
    temp_.set(os::to_utf8_lossy(tree_.path("sys/tmp")));
    // app/server is made so that its parent, app, can hold the ffmpeg folder beside it.
    server_ = tree_.folder("app/server");
  }

  // build reads data_text_ and server_ at call time, so a test can change them between calls; the
  // ports default to 3000 and 3001.
  fw::SidecarEnvironment build(std::uint16_t web = 3000, std::uint16_t mcp = 3001) {
    return fw::build_sidecar_environment(web, mcp, data_text_, os::to_utf8_lossy(server_));
  }
  // "<missing>" stands for an absent pair so that it never compares equal to an empty PATH, which
  // is a real value here.
  std::string path_value() { return value_of(build(), "PATH").value_or("<missing>"); }
  std::string codec() { return value_of(build(), "FRAMEWELL_PROXY_CODEC").value_or("<missing>"); }

  // A compositor folder with ffmpeg inside it.
  os::Path compositor(std::string_view name, bool with_ffmpeg = true) {
    // With ffmpeg, the file inside the folder creates the folder too; without it, only the empty
    // folder is made.
    const std::string rel = "app/server/node_modules/@remotion/" + std::string(name);
    if (with_ffmpeg) tree_.file(rel + "/" + sidecar_test::ffmpeg_name(), "bin");
    else tree_.folder(rel);
    // The returned path joins "node_modules/@remotion" as one piece, the same way the code under
    // test builds it, so its forward slashes stay in place on Windows.
    return os::path_join(os::path_join(server_, "node_modules/@remotion"), name);
  }
  // The folder beside the server root that holds ffmpeg.
  os::Path ffmpeg_folder() {
    // ffmpeg is expected in app/ffmpeg, a sibling of the server root rather than a folder inside
    // it.
    tree_.file("app/ffmpeg/" + sidecar_test::ffmpeg_name(), "bin");
    return os::path_join(*os::path_parent(server_), "ffmpeg");
  }

  // The listing's own order, which the compositor walk must follow.
  std::vector<os::NativeString> listing_order() {
    // Names come in the order the system lists them, which need not be alphabetical, so "first"
    // and "last" in the tests below mean this order.
    std::vector<os::NativeString> names;
    auto listing = os::read_dir_owned(os::path_join(server_, "node_modules/@remotion"));
    EXPECT_TRUE(listing.has_value());
    while (auto e = listing->next()) names.push_back((*e)->name);
    return names;
  }

  TempFolder tree_;
  // Each guard remembers its variable's raw value and restores or removes it on destruction.
  EnvGuard cef_{"CEF_PATH"}, path_{"PATH"}, temp_{std::string(sidecar_test::temp_folder_variable)};
  os::Path server_;
  // This value must reappear unchanged as FRAMEWELL_DATA_DIR in the head of every environment.
  std::string data_text_ = "data-folder";
};

// The pairs must come in a fixed order and number 19 in all. The second port pair shows that ports
// are written as plain decimal and that the MCP port need not follow the web port.
TEST_F(SidecarEnvironmentTest, NineteenPairsInOrderCarryingBothPorts) {
  struct PortCase {
    std::uint16_t web, mcp;
    std::string web_text, mcp_text;
  };
  // The preferred pair, and ports handed out by the system.
  for (const PortCase& ports : {PortCase{3000, 3001, "3000", "3001"}, PortCase{49321, 7, "49321", "7"}}) {
    const auto env = build(ports.web, ports.mcp);
    // Four variables carry the same URL, which is built from the web port alone; the MCP port
    // appears only in MCP_PORT and FRAMEWELL_MCP_PORT.
    const std::string url = "http://127.0.0.1:" + ports.web_text;
    const fw::SidecarEnvironment expected_head = {
        {"NODE_ENV", "production"},
        {"HOST", "127.0.0.1"},
        {"MCP_HOST", "127.0.0.1"},
        {"PORT", ports.web_text},
        {"FRAMEWELL_PORT", ports.web_text},
        {"MCP_PORT", ports.mcp_text},
        {"FRAMEWELL_MCP_PORT", ports.mcp_text},
        {"FRAMEWELL_BASE_URL", url},
        {"FRAMEWELL_INTERNAL_WEB_URL", url},
        {"FRAMEWELL_WEB_URL", url},
        {"APP_ORIGIN", url},
        {"FRAMEWELL_DATA_DIR", "data-folder"},
    };
    ASSERT_EQ(env.size(), 19u);
    // The first twelve pairs are compared whole, values included. The last seven are checked only
    // by name, since the values of TMPDIR, FRAMEWELL_PROXY_CODEC and PATH depend on the folders
    // and are tested below.
    EXPECT_EQ(fw::SidecarEnvironment(env.begin(), env.begin() + 12), expected_head);
    std::vector<std::string> tail_names;
    for (auto it = env.begin() + 12; it != env.end(); ++it) tail_names.push_back(it->first);
    EXPECT_EQ(tail_names, (std::vector<std::string>{"DATABASE_URL", "FRAMEWELL_COMFYUI_MANAGED_PROCESS",
                                                     "FRAMEWELL_GPU_QUEUE_ENABLED", "FRAMEWELL_MCP_AUTO_GPU_QUEUE",
                                                     "TMPDIR", "FRAMEWELL_PROXY_CODEC", "PATH"}));
    // The three switches are always the literal text "false".
    for (const char* name : {"FRAMEWELL_COMFYUI_MANAGED_PROCESS", "FRAMEWELL_GPU_QUEUE_ENABLED",
                             "FRAMEWELL_MCP_AUTO_GPU_QUEUE"})
      EXPECT_EQ(value_of(env, name), "false") << name;
  }
}

// DATABASE_URL is the data folder joined with database.sqlite as a plain path with no scheme. A
// trailing separator is not doubled, and an empty data folder gives the bare file name. On Windows
// an extended-length prefix and a device name such as CON are kept as given.
TEST_F(SidecarEnvironmentTest, DatabasePathIsThePlainFileInTheDataFolder) {
  struct Case {
    std::string data_dir, database;
  };
#ifdef _WIN32
  const Case cases[] = {{"C:\\data", "C:\\data\\database.sqlite"},
                        {"C:\\data\\", "C:\\data\\database.sqlite"},
                        {"\\\\?\\C:\\data\\CON", "\\\\?\\C:\\data\\CON\\database.sqlite"},
                        {"", "database.sqlite"}};
#else
  const Case cases[] = {{"/srv/data", "/srv/data/database.sqlite"},
                        {"/srv/data/", "/srv/data/database.sqlite"},
                        {"", "database.sqlite"}};
#endif
  for (const auto& c : cases) {
    data_text_ = c.data_dir;
    const auto env = build();
    EXPECT_EQ(value_of(env, "FRAMEWELL_DATA_DIR"), c.data_dir);
    EXPECT_EQ(value_of(env, "DATABASE_URL"), c.database) << c.data_dir;
  }
}

// TMPDIR is the system temporary folder (sys/tmp in this tree, set by SetUp) joined with
// orvik-framewell. Neither folder exists beforehand, so the build must create both.
TEST_F(SidecarEnvironmentTest, TemporaryFolderIsCreatedWithItsParents) {
  const os::Path expected = os::path_join(os::temp_dir(), "orvik-framewell");
  ASSERT_FALSE(os::path_exists(expected));
  EXPECT_EQ(value_of(build(), "TMPDIR"), os::to_utf8_lossy(expected));
  EXPECT_TRUE(os::is_directory(expected));
  // An existing folder is accepted on the next start.
  EXPECT_EQ(value_of(build(), "TMPDIR"), os::to_utf8_lossy(expected));
}

// A file named blocker sits where a folder is needed, so creating the folder fails. The
// environment still has all 19 pairs and TMPDIR still names the folder.
TEST_F(SidecarEnvironmentTest, TemporaryFolderThatCannotBeCreatedIsStillNamed) {
  tree_.file("blocker", "a file where a folder should be");
  temp_.set(os::to_utf8_lossy(tree_.path("blocker/tmp")));
  const os::Path expected = os::path_join(os::temp_dir(), "orvik-framewell");
  const auto env = build();
  EXPECT_EQ(env.size(), 19u);
  EXPECT_EQ(value_of(env, "TMPDIR"), os::to_utf8_lossy(expected));
  EXPECT_FALSE(os::path_exists(expected));
}

// The codec is h264 only when the marker in the CEF_PATH folder is valid UTF-8 throughout and
// holds the exact token "proprietary_codecs=true", bounded by Unicode white space or by the ends
// of the file. A zero-width space does not bound it, a byte-order mark glued to it hides it, and a
// "false" token earlier in the file does not cancel a later "true".
TEST_F(SidecarEnvironmentTest, ProxyCodecFromTheRuntimeMarker) {
  struct Case {
    const char* what;
    std::string marker;
    const char* codec;
  };
  const Case cases[] = {
      {"own line", "is_official_build=true\nproprietary_codecs=true\nffmpeg_branding=Chrome\n", "h264"},
      {"between words", "a=1 proprietary_codecs=true\tb=2", "h264"},
      {"alone, no line end", "proprietary_codecs=true", "h264"},
      {"after CR LF", "x\r\nproprietary_codecs=true\r\n", "h264"},
      {"between ideographic spaces", "a\u3000proprietary_codecs=true\u3000b", "h264"},
      {"after no-break space", "a\u00A0proprietary_codecs=true", "h264"},
      {"after next-line mark", "a\u0085proprietary_codecs=true", "h264"},
      {"before line separator", "proprietary_codecs=true\u2028", "h264"},
      {"false among true-looking", "proprietary_codecs=false proprietary_codecs=true", "h264"},
      {"spaced equals sign", "proprietary_codecs = true", "vp9"},
      {"capitalised", "Proprietary_codecs=true", "vp9"},
      {"followed by semicolon", "proprietary_codecs=true;", "vp9"},
      {"zero-width space is not white space", "proprietary_codecs=true\u200B", "vp9"},
      {"byte-order mark glued to the token", "\xEF\xBB\xBFproprietary_codecs=true", "vp9"},
      {"byte-order mark, token later", "\xEF\xBB\xBFx\nproprietary_codecs=true", "h264"},
      {"one invalid byte elsewhere", "proprietary_codecs=true\n\xFF\n", "vp9"},
      {"truncated sequence at the end", "proprietary_codecs=true \xE2\x80", "vp9"},
      {"empty file", "", "vp9"},
      {"false", "proprietary_codecs=false", "vp9"},
  };
  // CEF_PATH is set once; each case rewrites the same marker file before building.
  const os::Path runtime = tree_.folder("cef");
  cef_.set(os::to_utf8_lossy(runtime));
  for (const auto& c : cases) {
    tree_.file("cef/codecs.marker", c.marker);
    EXPECT_EQ(codec(), c.codec) << c.what;
  }
}

// Every route to a missing or unreadable marker falls back to vp9 rather than failing the build.
TEST_F(SidecarEnvironmentTest, ProxyCodecWithoutAUsableMarkerIsVp9) {
  EXPECT_EQ(codec(), "vp9") << "CEF_PATH absent";

  cef_.set(os::to_utf8_lossy(tree_.folder("empty-runtime")));
  EXPECT_EQ(codec(), "vp9") << "no marker file";

  // A folder named codecs.marker exists, but it cannot be read as a file.
  tree_.folder("odd-runtime/codecs.marker");  // a folder cannot be read as a file
  cef_.set(os::to_utf8_lossy(tree_.path("odd-runtime")));
  EXPECT_EQ(codec(), "vp9") << "marker unreadable";

  // A CEF_PATH that is not valid Unicode counts as absent, the same as PATH does in
  // SearchPathShapes.
  cef_.set_native(sidecar_test::invalid_unicode_native());
  EXPECT_EQ(codec(), "vp9") << "CEF_PATH not valid Unicode";
}

// PATH is the ffmpeg folder, then the inherited search path, then the compositor folder, joined by
// the separator. When PATH is absent the middle piece is empty but both separators stay, for
// example "f::c" on Linux.
TEST_F(SidecarEnvironmentTest, SearchPathShapes) {
  const std::string shell_path = sep == ';' ? "C:\\Windows;C:\\bin" : "/usr/bin:/bin";
  const std::string f = os::to_utf8_lossy(ffmpeg_folder());

  path_.set(shell_path);
  const std::string c = os::to_utf8_lossy(compositor("compositor-x64"));
  EXPECT_EQ(path_value(), f + sep + shell_path + sep + c);

  path_.unset();
  EXPECT_EQ(path_value(), f + sep + sep + c);

  path_.set_native(sidecar_test::invalid_unicode_native());
  EXPECT_EQ(path_value(), f + sep + sep + c) << "a search path that is not valid Unicode counts as absent";
}

// With no compositor there is no third piece. The ffmpeg folder is still joined to the empty
// inherited path, so the value ends in a separator; with PATH set to "W" it becomes "f:W" on
// Linux.
TEST_F(SidecarEnvironmentTest, SearchPathWithoutCompositor) {
  const std::string f = os::to_utf8_lossy(ffmpeg_folder());
  EXPECT_EQ(path_value(), f + sep);
  path_.set("W");
  EXPECT_EQ(path_value(), f + sep + "W");
}

// With neither folder present, PATH is the inherited value alone: empty when unset, but never left
// out.
TEST_F(SidecarEnvironmentTest, SearchPathWithNeitherFfmpegNorCompositor) {
  const auto env = build();
  EXPECT_EQ(value_of(env, "PATH"), "") << "the empty search path is still set";
  path_.set("W");
  EXPECT_EQ(path_value(), "W");
  tree_.folder("app/ffmpeg");  // a folder without ffmpeg in it does not count
  EXPECT_EQ(path_value(), "W");
}

// Exact spelling of both pieces. On Linux, with the tree at /t, this gives
// "/t/app/ffmpeg:W:/t/app/server/node_modules/@remotion/compositor-linux". On Windows the native
// separator joins each piece, while "node_modules/@remotion" keeps its forward slash.
TEST_F(SidecarEnvironmentTest, SearchPathPieceShapes) {
  path_.set("W");
  ffmpeg_folder();
  compositor("compositor-linux");
  const std::string root = os::to_utf8_lossy(server_);
  const std::string parent = os::to_utf8_lossy(*os::path_parent(server_));
#ifdef _WIN32
  const std::string expected = parent + "\\ffmpeg;W;" + root + "\\node_modules/@remotion\\compositor-linux";
#else
  const std::string expected = parent + "/ffmpeg:W:" + root + "/node_modules/@remotion/compositor-linux";
#endif
  EXPECT_EQ(path_value(), expected);
}

// Three folders all qualify, but only the first in listing order is added to PATH.
TEST_F(SidecarEnvironmentTest, FirstQualifyingCompositorInListingOrder) {
  path_.set("W");
  compositor("compositor-a");
  compositor("compositor-b");
  compositor("compositor-c");
  const auto order = listing_order();
  ASSERT_EQ(order.size(), 3u);
  const std::string first = os::to_utf8_lossy(os::path_join(server_, "node_modules/@remotion")) +
                            (sep == ';' ? "\\" : "/") + os::to_utf8_lossy(order.front());
  EXPECT_EQ(path_value(), std::string("W") + sep + first);
}

// The walk must pass over folders that lack ffmpeg. Giving ffmpeg to the last listed folder makes
// it check and skip every earlier one.
TEST_F(SidecarEnvironmentTest, CompositorWithoutFfmpegIsPassedOver) {
  path_.set("W");
  compositor("compositor-a", false);
  compositor("compositor-b", false);
  compositor("compositor-c", false);
  // Give ffmpeg to the folder listed last, so the walk has to pass over the others.
  const auto order = listing_order();
  ASSERT_EQ(order.size(), 3u);
  // Calling compositor again on an existing folder only adds the ffmpeg file inside it.
  const os::Path last = compositor(os::to_utf8_lossy(order.back()));
  EXPECT_EQ(path_value(), std::string("W") + sep + os::to_utf8_lossy(last));
}

// An entry qualifies when its name starts with the lower-case "compositor-" (the prefix alone is
// enough), when it is a folder, and when it holds an entry named ffmpeg. That inner entry may
// itself be a folder, so only its name is checked, not what kind of entry it is.
TEST_F(SidecarEnvironmentTest, WhichEntriesQualify) {
  struct Case {
    const char* what;
    std::string name;
    enum { FfmpegFile, FfmpegFolder, Empty, PlainFile } content;
    bool qualifies;
  };
  const Case cases[] = {
      {"prefix alone", "compositor-", Case::FfmpegFile, true},
      {"folder named like ffmpeg", "compositor-dirs", Case::FfmpegFolder, true},
      {"upper-case first letter", "Compositor-x64", Case::FfmpegFile, false},
      {"prefix without the dash", "compositor", Case::FfmpegFile, false},
      {"no ffmpeg inside", "compositor-empty", Case::Empty, false},
      {"a file, not a folder", "compositor-file", Case::PlainFile, false},
  };
  path_.set("W");
  for (const auto& c : cases) {
    // Each case gets its own tree, so entries from earlier cases cannot be found first by the
    // walk.
    TempFolder local;
    const os::Path root = local.folder("server");
    const std::string rel = "server/node_modules/@remotion/" + c.name;
    switch (c.content) {
      case Case::FfmpegFile: local.file(rel + "/" + sidecar_test::ffmpeg_name(), "bin"); break;
      case Case::FfmpegFolder: local.folder(rel + "/" + sidecar_test::ffmpeg_name()); break;
      case Case::Empty: local.folder(rel); break;
      case Case::PlainFile: local.file(rel, "not a folder"); break;
    }
    // The function is called directly with this case's root; the PATH of "W" set by the fixture
    // still applies.
    const auto env = fw::build_sidecar_environment(3000, 3001, "d", os::to_utf8_lossy(root));
    const os::Path entry = os::path_join(os::path_join(root, "node_modules/@remotion"), c.name);
    const std::string expected =
        c.qualifies ? std::string("W") + sep + os::to_utf8_lossy(entry) : std::string("W");
    EXPECT_EQ(value_of(env, "PATH"), expected) << c.what;
  }
}

// When node_modules/@remotion is a file it cannot be listed, so PATH keeps only the inherited
// piece and the build does not fail.
TEST_F(SidecarEnvironmentTest, CompositorFolderThatIsAFileGivesNoPiece) {
  path_.set("W");
  tree_.file("app/server/node_modules/@remotion", "a file where the folder should be");
  EXPECT_EQ(path_value(), "W");
}

// An empty server root has no parent folder, so no ffmpeg folder can be named beside it.
TEST_F(SidecarEnvironmentTest, ServerRootWithoutParentHasNoFfmpegPiece) {
  path_.set("W");
  const auto env = fw::build_sidecar_environment(3000, 3001, "d", "");
  EXPECT_EQ(value_of(env, "PATH"), "W");
}

// Without the browser file the environment has 19 pairs and no REMOTION_BROWSER_EXECUTABLE. With
// the file in place, a twentieth pair is appended last, holding the server root joined with the
// relative browser path.
TEST_F(SidecarEnvironmentTest, HeadlessBrowserIsTheTwentiethPairWhenPresent) {
  auto env = build();
  EXPECT_EQ(env.size(), 19u);
  EXPECT_FALSE(value_of(env, "REMOTION_BROWSER_EXECUTABLE").has_value());

  tree_.file("app/server/" + std::string(headless_browser), "browser");
  env = build();
  ASSERT_EQ(env.size(), 20u);
  EXPECT_EQ(env.back().first, "REMOTION_BROWSER_EXECUTABLE");
  EXPECT_EQ(env.back().second, os::to_utf8_lossy(os::path_join(server_, headless_browser)));
  // The value, turned back into a native path, names the file that was created.
  EXPECT_TRUE(os::path_exists(os::from_utf8(env.back().second)));
}

}  // namespace
