// Path text and per-user known folders on Windows, with native UTF-16 paths.
#include <gtest/gtest.h>

#include "sidecars/data_dir.hpp"
#include "sidecars/environment.hpp"
#include "unit/sidecars/support.hpp"
#include "webhost/app.hpp"

namespace fw = framewell_desktop;
namespace os = framewell_desktop::os;
namespace webhost = framewell_desktop::webhost;
using sidecar_test::EnvGuard;

namespace {

// An application handle without an engine, configured with the given identifier, which the
// data-folder lookup uses.
webhost::AppHandle test_app(std::string identifier) {
  webhost::GeneratedContext context;
  context.config.identifier = std::move(identifier);
  return webhost::make_engineless_app_handle(webhost::new_app_builder(), std::move(context));
}

// ASCII-only lower-casing, enough to compare the known folders' names whatever their letter case.
std::wstring lower(std::wstring s) {
  for (auto& c : s)
    if (c >= L'A' && c <= L'Z') c = c - L'A' + L'a';
  return s;
}

TEST(WinPathText, DisplayAndPlainTextOfNativePaths) {
  struct Case {
    std::wstring path;
    std::string display, plain;
  };
  // The display form turns slashes into backslashes, drops doubled separators, "." and resolved
  // "..", and strips the extended-length prefix, but it keeps the prefix for a reserved device
  // name such as con and for text with an unpaired surrogate; the plain form only turns the
  // surrogate into U+FFFD.
  const Case cases[] = {
      {L"D:/data//x/./y/", "D:\\data\\x\\y", "D:/data//x/./y/"},
      {L"\\\\?\\C:\\Data", "C:\\Data", "\\\\?\\C:\\Data"},
      {L"\\\\?\\C:\\a\\..\\b", "C:\\b", "\\\\?\\C:\\a\\..\\b"},
      {L"\\\\?\\C:\\data\\con.txt", "\\\\?\\C:\\data\\con.txt", "\\\\?\\C:\\data\\con.txt"},
      {std::wstring(L"\\\\?\\C:\\d\\a") + wchar_t(0xD800) + L"b", "\\\\?\\C:\\d\\a\xEF\xBF\xBD" "b",
       "\\\\?\\C:\\d\\a\xEF\xBF\xBD" "b"},
      {L"C:\\caf\u00E9\\\U0001F600", "C:\\caf\xC3\xA9\\\xF0\x9F\x98\x80", "C:\\caf\xC3\xA9\\\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(os::path_display_string(c.path), c.display) << c.plain;
    EXPECT_EQ(os::to_utf8_lossy(c.path), c.plain);
  }
}

TEST(WinDataDir, ExtendedLengthDataFolderIsSimplifiedForSidecarsButNotForTheErrorPage) {
  EnvGuard data{"FRAMEWELL_DATA_DIR"}, temp{"TMP"};
  sidecar_test::TempFolder tree;
  temp.set(os::to_utf8_lossy(tree.path()));
  data.set("\\\\?\\C:\\Data");
  const auto folder = fw::resolve_data_dir(test_app("org.orvik.sidecar-env-test"));
  ASSERT_TRUE(folder.has_value());
  const std::string d = os::path_display_string(*folder);
  // The environment is built from the display form, so both variables below carry the path without
  // the extended-length prefix; the database path is the data folder joined with database.sqlite.
  const auto env = fw::build_sidecar_environment(3000, 3001, d, "C:\\nonexistent\\server");
  EXPECT_EQ(sidecar_test::value_of(env, "FRAMEWELL_DATA_DIR"), "C:\\Data");
  EXPECT_EQ(sidecar_test::value_of(env, "DATABASE_URL"), "C:\\Data\\database.sqlite");
  // The resolved folder itself keeps the prefix, and so do the paths built from it, such as the
  // logs folder.
  EXPECT_EQ(os::to_utf8_lossy(os::path_join(*folder, "logs")), "\\\\?\\C:\\Data\\logs");
}

TEST(WinDataDir, KnownFoldersJoinedWithTheIdentifierAreNotCreated) {
  EnvGuard data{"FRAMEWELL_DATA_DIR"};
  data.unset();
  sidecar_test::TempFolder unique;  // only for a name no other run uses
  // The identifier takes the temporary folder's unique last name, so no folder of that name exists
  // under the known folders yet.
  const std::string id = "org.orvik." + os::to_utf8_lossy(*os::path_file_name(unique.path()));
  const auto app = test_app(id);

  const auto roaming = fw::resolve_data_dir(app);
  ASSERT_TRUE(roaming.has_value()) << roaming.error();
  const auto local = webhost::resolve_app_local_data_dir(app);
  ASSERT_TRUE(local.has_value()) << webhost::describe_framework_error(local.error());

  // For both folders, the last name is the identifier and the parent is an existing known folder
  // named roaming or local in any letter case, while resolving the folder does not create it.
  for (const auto& [folder, base] : {std::pair{*roaming, L"roaming"}, std::pair{*local, L"local"}}) {
    EXPECT_EQ(os::path_file_name(folder), os::from_utf8(id));
    const auto known = os::path_parent(folder);
    ASSERT_TRUE(known.has_value());
    EXPECT_EQ(lower(*os::path_file_name(*known)), base) << os::to_utf8_lossy(folder);
    EXPECT_TRUE(os::is_directory(*known));
    EXPECT_FALSE(os::path_exists(folder));
  }
}

}  // namespace
