// A test's folder that held the sidecars' logs is removed right after they have ended. Under Wine
// each sidecar (a console program started without a console window) starts a console host that
// takes copies of the sidecar's handles, its log among them, and ends a moment after the sidecar:
// the log is still held when the folder goes. The removal waits for it, and never spins for good.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "sidecars/record.hpp"
#include "sidecars/spawn.hpp"
#include "unit/sidecars/support.hpp"

namespace {

using namespace sidecar_test;
using framewell_desktop::spawn_sidecar;

TEST(SidecarLogFolder, IsRemovedWhileTheSidecarsEnd) {
  // The removal starts while the sidecars run and they are ended a moment later, as when a test
  // ends: their logs are held at first, then let go while the removal is under way. When they go
  // relative to the removal's steps varies from round to round.
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto folder = std::make_unique<TempFolder>("log-folder");
    const os::Path dir = folder->path();
    ASSERT_TRUE(os::create_dir_all(folder->path("logs")));
    auto app = app_with_record();
    std::vector<os::ChildProcess> children;
    for (const char* log : {"logs/server.log", "logs/mcp.log"}) {
      auto child = spawn_sidecar(child_program(), bin_dir(), "sleep", {}, folder->path(log));
      ASSERT_TRUE(child.has_value()) << child.error();
      children.push_back(std::move(*child));
    }
    append_sidecars(app, std::move(children));
    std::this_thread::sleep_for(300ms);

    // A removal that spins for good cannot be stopped: it is left to itself and the test fails.
    auto removed = std::make_shared<std::atomic<bool>>(false);
    std::thread remover([removed, doomed = folder.release()] {
      delete doomed;
      *removed = true;
    });
    std::this_thread::sleep_for(round * 20ms);
    handle_run_event(app, AppRunEvent{RunEventKind::Exit, ""});
    for (int waited = 0; waited < 600 && !*removed; ++waited) std::this_thread::sleep_for(100ms);
    if (!*removed) {
      remover.detach();
      FAIL() << "the folder was still being removed 60 s after the sidecars ended";
    }
    remover.join();
    EXPECT_FALSE(os::path_exists(dir));
  }
}

TEST(SidecarLogFolder, LogHeldPastTheLimitIsReportedNotWaitedForWithoutEnd) {
  TempFolder outer("log-folder");
  const std::filesystem::path dir(outer.path("held"));
  ASSERT_TRUE(os::create_dir_all(outer.path("held/logs")));
  const os::Path log = outer.path("held/logs/server.log");
  ASSERT_TRUE(os::write_file(log, "x"));
  // Held the way a console host holds a sidecar's log: others may delete it meanwhile.
  os::Win32Handle holder(::CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder.valid());
  const auto left = test_support::remove_tree(dir, 1s);
  EXPECT_FALSE(left.empty());
  holder.reset();
  EXPECT_TRUE(test_support::remove_tree(dir, 10s).empty());
  EXPECT_FALSE(std::filesystem::exists(dir));
}

}  // namespace
