// The data folder's sources and the host's resource folder.
#include <gtest/gtest.h>

#include "sidecars/data_dir.hpp"
#include "unit/sidecars/support.hpp"
#include "webhost/app.hpp"

namespace fw = framewell_desktop;
namespace os = framewell_desktop::os;
namespace webhost = framewell_desktop::webhost;

namespace {

webhost::AppHandle app_with_identifier(std::string identifier) {
  webhost::GeneratedContext context;
  context.config.identifier = std::move(identifier);
  return webhost::make_engineless_app_handle(webhost::new_app_builder(), std::move(context));
}

// Each value set in FRAMEWELL_DATA_DIR must come back exactly as set: "//" and "./" are not
// collapsed, a relative value is not made absolute, and an empty value or one that is not valid
// Unicode still counts as present. The path_exists check shows that resolving only names the
// folder and never creates it.
TEST(DataDir, VariableIsUsedUnchangedWheneverItExists) {
  sidecar_test::EnvGuard data{"FRAMEWELL_DATA_DIR"};
  const auto app = app_with_identifier("org.orvik.sidecar-env-test");
  const os::NativeString values[] = {
      os::from_utf8("D:/data//x/./y/"),
      os::from_utf8(""),                 // empty: the data folder is the empty path
      os::from_utf8("relative/./dir"),   // not made absolute
      sidecar_test::invalid_unicode_native(), // not valid Unicode, still present
  };
  for (const auto& value : values) {
    data.set_native(value);
    const auto folder = fw::resolve_data_dir(app);
    ASSERT_TRUE(folder.has_value()) << folder.error();
    EXPECT_EQ(*folder, value) << os::to_utf8_lossy(value);
    EXPECT_FALSE(os::path_exists(value)) << "nothing is created";
  }
}

// The resource folder resolved for the app must hold this test program itself, named test_sidecars
// plus the platform's executable suffix.
TEST(DataDir, ResourceFolderHoldsThisProgram) {
  const auto app = app_with_identifier("org.orvik.sidecar-env-test");
  const auto folder = webhost::resolve_resource_dir(app);
  ASSERT_TRUE(folder.has_value()) << webhost::describe_framework_error(folder.error());
  EXPECT_TRUE(os::path_exists(os::path_join(*folder, "test_sidecars" + std::string(os::exe_suffix))))
      << os::to_utf8_lossy(*folder);
}

}  // namespace
