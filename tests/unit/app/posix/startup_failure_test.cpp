// The working-folder step's failure, in a real process whose folder vanished after its start.
#include <gtest/gtest.h>

#include <filesystem>

#include "os/fs.hpp"
#include "support/child.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
namespace os = framewell_desktop::os;

TEST(StartupFailure, MissingExecutableFolderEndsWithTaggedLineAndCodeOne) {
  test_support::TempFolder root;
  const fs::path bin = root.folder("bin");
  const fs::path source = fs::path(*os::current_exe_path()).parent_path() / "startup_probe";
  fs::copy_file(source, bin / "startup_probe");
  // Only the runtime beside the executable could be found, so a search that ran would show.
  root.file("bin/libcef.so", "x");

  test_support::ChildRun run;
  run.program = (bin / "startup_probe").native();
  run.args = {"--wait"};
  run.working_folder = root.path();
  run.output_folder = root.path();
  run.environment = test_support::environment_without({"CEF_PATH"});
  run.after_start = [&] { fs::remove_all(bin); };
  const auto result = test_support::run_child(run);

  ASSERT_TRUE(result.started) << result.start_error;
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "[orvik-desktop] cannot set the CEF working directory: No such file or directory (os error 2)\n");
  EXPECT_EQ(result.out, "") << "nothing runs after the failed step";
}
