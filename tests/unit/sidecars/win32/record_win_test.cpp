// The exit handler's order on Windows: the MCP server is not touched until the web server ends.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

#include "sidecars/record.hpp"
#include "unit/sidecars/support.hpp"

namespace {

using namespace sidecar_test;

TEST(SidecarsRecordWindows, McpIsTerminatedOnlyAfterTheWebServerHasEnded) {
  // The stored web server's handle may wait but not terminate, so the handler's wait for it
  // lasts until the test ends that process through its own handle.
  Running web_owner("sleep");
  HANDLE limited = nullptr;
  ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), web_owner.child.process_handle().get(), ::GetCurrentProcess(),
                                &limited, SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0));
  os::ChildProcess mcp = launch_child("sleep");
  Running mcp_watch(os::ChildProcess(*os::duplicate_handle(mcp.process_handle()), os::NativeHandle()));

  auto app = app_with_record();
  std::vector<os::ChildProcess> children;
  children.push_back(os::ChildProcess(os::Win32Handle(limited), os::NativeHandle()));
  children.push_back(std::move(mcp));
  append_sidecars(app, std::move(children));

  std::atomic<bool> done{false};
  std::thread exit_handler([&] {
    handle_run_event(app, AppRunEvent{RunEventKind::Exit, ""});
    done = true;
  });
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(done);
  EXPECT_TRUE(running(mcp_watch.child));  // still waiting for the web server

  ASSERT_TRUE(web_owner.child.terminate().has_value());
  exit_handler.join();
  auto s = mcp_watch.child.try_wait();
  ASSERT_TRUE(s.has_value() && s->has_value());
  EXPECT_EQ(**s, (os::ExitStatus{os::ExitStatus::Kind::Code, 1}));
}

}  // namespace
