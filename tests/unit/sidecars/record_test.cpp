// The Sidecars record: append, the exit handler, poisoning and disposal.
#include <gtest/gtest.h>

#include <stdexcept>

#include "sidecars/record.hpp"
#include "unit/sidecars/support.hpp"

namespace {

using namespace sidecar_test;

// A second handle to the same process, so the test can watch a child after the record let go.
os::ChildProcess watcher_of(const os::ChildProcess& child) {
  // The duplicate comes with an empty second native handle. The dereference expects
  // duplicate_handle to have succeeded.
  return os::ChildProcess(*os::duplicate_handle(child.process_handle()), os::NativeHandle());
}

// This is the status a child ended by terminate shows on each platform: exit code 1 on Windows and
// signal 9 on POSIX.
os::ExitStatus killed_status() {
#ifdef _WIN32
  return {os::ExitStatus::Kind::Code, 1};
#else
  return {os::ExitStatus::Kind::Signal, 9};
#endif
}

// The children are moved in one at a time, because a braced initializer list would copy its
// elements.
std::vector<os::ChildProcess> two(os::ChildProcess a, os::ChildProcess b) {
  std::vector<os::ChildProcess> v;
  v.push_back(std::move(a));
  v.push_back(std::move(b));
  return v;
}

TEST(SidecarsRecord, OnlyExitEndsTheChildrenAndTheyStayStoredWithOpenHandles) {
  auto app = app_with_record();
  append_sidecars(app, two(launch_child("sleep"), launch_child("sleep")));
  auto& list = stored(app);
  ASSERT_EQ(list.size(), 2u);

  // None of these four kinds, ExitRequested included, ends a child; only Exit does.
  for (auto kind : {RunEventKind::ExitRequested, RunEventKind::Ready, RunEventKind::MainEventsCleared, RunEventKind::WindowEvent})
    handle_run_event(app, AppRunEvent{kind, "main"});
  EXPECT_TRUE(running(list[0]));
  EXPECT_TRUE(running(list[1]));

  handle_run_event(app, AppRunEvent{RunEventKind::Exit, ""});
  // Both were waited for inside the handler, and the entries are still there to ask.
  ASSERT_EQ(list.size(), 2u);
  for (auto& c : list) {
    EXPECT_TRUE(c.process_handle().valid());
    auto s = c.try_wait();
    ASSERT_TRUE(s.has_value() && s->has_value());
    EXPECT_EQ(**s, killed_status());
  }
}

// The first child had already exited with code 0. Its status stays code 0 rather than being
// replaced by a kill status, and the second child is still ended.
TEST(SidecarsRecord, AnAlreadyEndedSidecarDoesNotStopTheOther) {
  auto app = app_with_record();
  append_sidecars(app, two(ended_child(0), launch_child("sleep")));
  handle_run_event(app, AppRunEvent{RunEventKind::Exit, ""});
  auto& list = stored(app);
  ASSERT_EQ(list.size(), 2u);
  auto web = list[0].try_wait(), mcp = list[1].try_wait();
  ASSERT_TRUE(web.has_value() && web->has_value());
  EXPECT_EQ(**web, (os::ExitStatus{os::ExitStatus::Kind::Code, 0}));
  ASSERT_TRUE(mcp.has_value() && mcp->has_value());
  EXPECT_EQ(**mcp, killed_status());
}

TEST(SidecarsRecord, EmptyRecordOnExitIsNothingToDo) {
  auto app = app_with_record();
  handle_run_event(app, AppRunEvent{RunEventKind::Exit, ""});
  EXPECT_TRUE(stored(app).empty());
}

TEST(SidecarsRecord, PoisonedListIsLeftAloneOnExit) {
  auto app = app_with_record();
  auto& record = framewell_desktop::webhost::get_managed_state<Sidecars>(app);
  os::ChildProcess web = launch_child("sleep");
  Running watch(watcher_of(web));
  append_sidecars(app, [&] {
    std::vector<os::ChildProcess> v;
    v.push_back(std::move(web));
    return v;
  }());
  // The guard is destroyed while the exception unwinds, and that is what marks the list poisoned.
  try {
    auto guard = record.children.lock();
    throw std::runtime_error("holder fails");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(record.children.is_poisoned());
  EXPECT_TRUE(record.children.lock().poisoned());  // still lockable, and it says so
  // On a poisoned list, Exit leaves the child alone, which the watcher's handle confirms.
  handle_run_event(app, AppRunEvent{RunEventKind::Exit, ""});
  EXPECT_TRUE(running(watch.child));
}

// Neither a normal release nor a lock taken inside a catch block poisons the list; only a guard
// dropped during unwinding does.
TEST(SidecarsRecord, LockReleasedNormallyIsNotPoisoned) {
  Sidecars record;
  { auto guard = record.children.lock(); }
  try {
    throw std::runtime_error("outside the lock");
  } catch (...) {
    auto guard = record.children.lock();  // taken while an exception is being handled, not escaping
  }
  EXPECT_FALSE(record.children.is_poisoned());
}

TEST(SidecarsRecord, DiscardingTheRecordLeavesTheProcessesRunning) {
  os::ChildProcess web = launch_child("sleep");
  Running watch(watcher_of(web));
  {
    Sidecars record;
    record.children.lock()->push_back(std::move(web));
  }
  // The pause gives a kill, had one been sent, time to take effect before the watcher checks.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(running(watch.child));
}

TEST(SidecarsRecordDeath, AppendToAPoisonedListIsFatal) {
  // The threadsafe style runs the death test in a fresh run of the test binary instead of a plain
  // fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto app = app_with_poisoned_record();
        append_sidecars(app, {});
      },
      testing::ExitedWithCode(101), "sidecar list");
}

}  // namespace
