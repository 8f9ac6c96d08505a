// The start sequence's steps that end before any port is chosen or any sidecar runs.
#include <gtest/gtest.h>

#include "sidecars/start.hpp"
#include "unit/sidecars/support.hpp"

namespace {

using namespace sidecar_test;
using framewell_desktop::start_sidecars;

// Each test gets a fresh temporary folder and an application whose Sidecars record is empty; the
// variables are put back when the fixture is destroyed.
struct StartFixture : testing::Test {
  TempFolder tmp;
  // The data folder is the temporary folder, while the server root, the runtime and the attach
  // port are removed, so the start falls back to its defaults.
  StartVariables start{os::NativeString(tmp.path()), std::nullopt, std::nullopt};
  framewell_desktop::webhost::AppHandle app = app_with_record();
};

TEST_F(StartFixture, AttachReturnsTheValueAsSetAndStartsNothing) {
  // The URL is expected to carry the text exactly as set, so an empty, non-numeric or out-of-range
  // value is returned without a check.
  for (const char* value : {"4123", "", "not a port", "99999"}) {
    EnvGuard set("FRAMEWELL_ATTACH_PORT", value);
    auto r = start_sidecars(app);
    ASSERT_TRUE(r.has_value()) << value;
    EXPECT_EQ(*r, std::string("http://127.0.0.1:") + value);
  }
  EXPECT_TRUE(stored(app).empty());
  // An attached start returns before the logs folder is made and before any child is stored.
  EXPECT_FALSE(os::path_exists(tmp.path("logs")));
}

TEST_F(StartFixture, MissingDefaultRuntimeIsReportedWithItsPath) {
  auto r = start_sidecars(app);
  ASSERT_FALSE(r.has_value());
  const os::Path expected = os::path_join(bin_dir(), "framewell-node" + std::string(os::exe_suffix));
  EXPECT_EQ(r.error(), "sidecar runtime not found at " + utf8(expected));
  // The logs folder exists here, so it is made before the runtime is looked for.
  EXPECT_TRUE(os::is_directory(tmp.path("logs")));
  EXPECT_TRUE(stored(app).empty());
}

TEST_F(StartFixture, LogsFolderThatCannotBeCreatedEndsTheStart) {
  ASSERT_TRUE(os::write_file(tmp.path("file"), "x"));
  // The data folder lies under a regular file, so making the logs folder fails and the OS error
  // text ends the start.
  EnvGuard data_under_file("FRAMEWELL_DATA_DIR", os::path_join(tmp.path(), "file"));
  auto r = start_sidecars(app);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().find("(os error "), std::string::npos) << r.error();
}

TEST_F(StartFixture, DefaultServerRootWithoutServerScriptIsReported) {
  // With the runtime variable naming an existing program, the start gets past the runtime check
  // and fails at the unset server root.
  EnvGuard runtime("FRAMEWELL_NODE", os::NativeString(child_program()));
  auto r = start_sidecars(app);
  ASSERT_FALSE(r.has_value());
  auto resources = framewell_desktop::webhost::resolve_resource_dir(app);
  ASSERT_TRUE(resources.has_value()) << "the host names no resource folder";
  EXPECT_EQ(r.error(), "server resources not found at " + utf8(os::path_join(*resources, "server")));
  EXPECT_TRUE(stored(app).empty());
}

}  // namespace
