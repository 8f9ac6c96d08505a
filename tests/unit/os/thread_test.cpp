// Threads with a chosen stack and name: the body runs on its own thread and is waited for.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <thread>

#include "os/thread.hpp"

namespace os = framewell_desktop::os;

namespace {

TEST(Thread, BodyRunsOnceOnAnotherThreadAndIsWaitedFor) {
  int runs = 0;
  std::thread::id body_thread;
  const auto ran = os::run_thread_and_join(std::size_t{1} << 20, "fw-test", [&] {
    // A call that returned without waiting would see neither write.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    body_thread = std::this_thread::get_id();
    ++runs;
  });
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_EQ(runs, 1);
  EXPECT_NE(body_thread, std::thread::id());
  EXPECT_NE(body_thread, std::this_thread::get_id());
}

TEST(Thread, StackTheSystemCannotGiveIsAnErrorAndTheBodyNeverRuns) {
  bool ran_body = false;
  const auto ran = os::run_thread_and_join(std::numeric_limits<std::size_t>::max() / 2, "fw-test-huge",
                                           [&] { ran_body = true; });
  ASSERT_FALSE(ran.has_value());
  EXPECT_NE(ran.error().find(" (os error "), std::string::npos) << ran.error();
  EXPECT_FALSE(ran_body);
}

}  // namespace
