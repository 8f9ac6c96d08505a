// A fatal end of the append leaves no sidecar running: the children it could not store are ended
// before the process goes.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "sidecars/record.hpp"
#include "unit/sidecars/support.hpp"

namespace {

using namespace sidecar_test;

// The process id behind a pidfd, as the kernel reports it.
pid_t pid_of(const os::ChildProcess& child) {
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(child.process_handle().get()));
  std::string line;
  while (std::getline(info, line))
    if (line.starts_with("Pid:")) return static_cast<pid_t>(std::stol(line.substr(4)));
  return -1;
}

// Where the dying child leaves its sidecar's process id for the test that started it.
std::string pid_file(pid_t test_process) {
  return utf8(os::temp_dir()) + "/orvik-poisoned-append-" + std::to_string(test_process);
}

TEST(SidecarsRecordDeath, AppendToAPoisonedListEndsTheChildrenItCannotStore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string file = pid_file(::getpid());
  ::unlink(file.c_str());
  EXPECT_EXIT(
      {
        auto app = app_with_poisoned_record();
        std::vector<os::ChildProcess> children;
        children.push_back(launch_child("sleep"));
        std::ofstream(pid_file(::getppid())) << pid_of(children.front());
        append_sidecars(app, std::move(children));
      },
      testing::ExitedWithCode(101), "sidecar list");
  pid_t sidecar = -1;
  std::ifstream(file) >> sidecar;
  ::unlink(file.c_str());
  ASSERT_GT(sidecar, 0) << "the dying process left no process id";
  // Ended and reaped by the dying process itself: the id names no process any more.
  const bool gone = ::kill(sidecar, 0) != 0 && errno == ESRCH;
  if (!gone) ::kill(sidecar, SIGKILL);
  EXPECT_TRUE(gone) << "the sidecar " << sidecar << " outlived the fatal end";
}

}  // namespace
