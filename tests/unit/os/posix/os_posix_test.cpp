// POSIX-only behaviour of the OS layer: byte-string values, links, system message texts,
// thread attributes, the user's folders and the descriptors a launched child receives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "os/env.hpp"
#include "os/error.hpp"
#include "os/fs.hpp"
#include "os/path.hpp"
#include "os/pipe.hpp"
#include "os/process.hpp"
#include "os/thread.hpp"
#include "os/user_dirs.hpp"
#include "support/env_guard.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
namespace os = framewell_desktop::os;

TEST(PosixEnv, InvalidUtf8CountsAsAbsentButRawReadsIt) {
  ASSERT_EQ(::setenv("ORVIK_FOUNDATION_BYTES", "ok\xFF\xFE", 1), 0);
  EXPECT_EQ(os::env_var("ORVIK_FOUNDATION_BYTES"), std::nullopt);
  EXPECT_EQ(os::env_var_raw("ORVIK_FOUNDATION_BYTES"), "ok\xFF\xFE");
}

TEST(PosixErrorText, SystemMessageAndCode) {
  EXPECT_EQ(os::os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os::os_error_text(EACCES), "Permission denied (os error 13)");
}

TEST(PosixLinks, MetadataFollowsLinks) {
  test_support::TempFolder folder;
  const auto target = folder.file("target", "x");
  const auto target_dir = folder.folder("target-dir");
  fs::create_symlink(target, folder.path("to-file"));
  fs::create_symlink(target_dir, folder.path("to-dir"));
  fs::create_symlink(folder.path("gone"), folder.path("dangling"));
  fs::create_symlink(folder.path("loop"), folder.path("loop"));
  EXPECT_TRUE(os::path_exists(folder.path("to-file")));
  EXPECT_TRUE(os::path_exists(folder.path("to-dir")));
  EXPECT_FALSE(os::path_exists(folder.path("dangling")));
  EXPECT_FALSE(os::path_exists(folder.path("loop")));
}

TEST(PosixReadDir, NamesThatAreNotUtf8AreKept) {
  test_support::TempFolder folder;
  folder.file("bad\xFF", "x");
  auto listing = os::read_dir_owned(folder.path());
  ASSERT_TRUE(listing.has_value());
  auto entry = listing->next();
  ASSERT_TRUE(entry && entry->has_value());
  EXPECT_EQ((*entry)->name, "bad\xFF");
  EXPECT_EQ((*entry)->path, folder.path() + "/bad\xFF");
}

TEST(PosixThread, StackSizeAndNameReachTheThread) {
  constexpr std::size_t stack = std::size_t{8} * 1024 * 1024 + 4096 * 3;  // no default size
  std::size_t seen_stack = 0;
  char seen_name[32] = {};
  const auto ran = os::run_thread_and_join(stack, "fw-a-rather-long-thread-name", [&] {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &seen_stack);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), seen_name, sizeof seen_name);
  });
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_GE(seen_stack, stack);
  EXPECT_STREQ(seen_name, "fw-a-rather-lon") << "Linux keeps the first 15 bytes";
}

TEST(PosixUserFolders, BaseFoldersOrTheirDefaultsInTheHomeFolder) {
  test_support::EnvGuard home{"HOME"}, data{"XDG_DATA_HOME"}, cache{"XDG_CACHE_HOME"};
  data.set("/xdg/data");
  cache.set("relative/cache");  // relative values are ignored
  home.set("/home/someone");
  EXPECT_EQ(os::user_data_dir(), "/xdg/data");
  EXPECT_EQ(os::user_local_data_dir(), "/home/someone/.cache");

  // Without HOME (or with an empty one) the home folder is the user's entry in the password
  // database.
  data.unset();
  const passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  const std::string account_home = entry->pw_dir;
  for (const bool empty : {false, true}) {
    if (empty)
      home.set("");
    else
      home.unset();
    EXPECT_EQ(os::user_data_dir(), account_home + "/.local/share");
    EXPECT_EQ(os::user_local_data_dir(), account_home + "/.cache");
  }
}

namespace {

// Puts a descriptor at a fixed number of this process, open across exec as a child of a careless
// launcher would receive it, and gives the number back as it was when the test is over.
class DescriptorAt {
 public:
  DescriptorAt(int number, int source)
      : number_(number), saved_(::fcntl(number, F_DUPFD_CLOEXEC, 100)), saved_flags_(::fcntl(number, F_GETFD)) {
    EXPECT_EQ(::dup2(source, number), number);
    owner_ = os::FileDescriptor(number_);
  }
  ~DescriptorAt() {
    owner_.release();
    if (saved_.valid()) {
      ::dup2(saved_.get(), number_);
      ::fcntl(number_, F_SETFD, saved_flags_);
    } else {
      ::close(number_);
    }
  }
  DescriptorAt(const DescriptorAt&) = delete;
  DescriptorAt& operator=(const DescriptorAt&) = delete;
  // The descriptor as a launch request takes it.
  const os::NativeHandle& handle() const { return owner_; }

 private:
  int number_;
  os::FileDescriptor saved_;
  int saved_flags_;
  os::FileDescriptor owner_;
};

std::string own_link(int fd) {
  char target[512] = {};
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// The helper program's listing of its open descriptors: number -> what it refers to.
struct Listing {
  std::map<int, std::string> open;
  std::string error;
};

// Starts the helper in "descriptors" mode with its listing in a file and waits for its end.
Listing run_descriptors_child(os::LaunchRequest request) {
  test_support::TempFolder folder{"descriptors"};
  auto log = os::open_child_log(folder.path("listing.txt"));
  if (!log) return {{}, log.error()};
  request.program = os::path_join(*os::current_exe_dir().value(), "sidecar_child");
  request.args = {"descriptors"};
  request.stdout_handle = &*log;
  auto child = os::launch_process(request);
  if (!child) return {{}, child.error()};
  const auto status = child->wait();
  if (!status || *status != os::ExitStatus{}) return {{}, "the helper failed"};
  Listing listing;
  std::istringstream lines(os::read_file(folder.path("listing.txt")).value_or(""));
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (line.starts_with("open:") && eq != std::string::npos)
      listing.open[std::stoi(line.substr(5, eq - 5))] = line.substr(eq + 1);
  }
  return listing;
}

std::set<int> numbers(const Listing& listing) {
  std::set<int> out;
  for (const auto& [fd, target] : listing.open) out.insert(fd);
  return out;
}

// Everything that comes out of the pipe until its writers are gone.
std::string drain(const os::NativeHandle& read_end) {
  std::string all;
  while (os::read_some(read_end, all, 5000) == os::ReadResult::Data) {
  }
  return all;
}

TEST(PosixLaunch, PlacesDescriptorsAndPassesNoOther) {
  struct Case {
    const char* name;
    std::vector<int> here;                 // where each pipe's write end is in this process
    std::vector<std::optional<int>> at;    // the number asked for in the child
    std::vector<int> there;                // where the child finds it
  };
  const Case cases[] = {
      {"swapped", {4, 3}, {3, 4}, {3, 4}},
      {"already in place", {3, 4}, {3, 4}, {3, 4}},
      {"one above a gap", {3}, {7}, {7}},
      {"keeping its own number", {9}, {std::nullopt}, {9}},
      {"the browser's pair from high numbers", {40, 41}, {3, 4}, {3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Open across exec and in the way of every placement: none of it may reach the child.
    const int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    DescriptorAt stray_at_5(5, stray);
    ::close(stray);

    std::vector<os::Pipe> pipes;
    std::vector<std::unique_ptr<DescriptorAt>> placed;
    os::LaunchRequest request;
    for (std::size_t i = 0; i < c.here.size(); ++i) {
      auto pipe = os::create_pipe();
      ASSERT_TRUE(pipe) << pipe.error();
      // Both ends away from the numbers in play, so that each is where the case puts it.
      pipes.push_back({os::FileDescriptor(::fcntl(pipe->read_end.get(), F_DUPFD_CLOEXEC, 200)),
                       os::FileDescriptor(::fcntl(pipe->write_end.get(), F_DUPFD_CLOEXEC, 200))});
    }
    for (std::size_t i = 0; i < c.here.size(); ++i) {
      placed.push_back(std::make_unique<DescriptorAt>(c.here[i], pipes[i].write_end.get()));
      pipes[i].write_end.reset();
    }
    for (std::size_t i = 0; i < placed.size(); ++i) request.handles.push_back({&placed[i]->handle(), c.at[i]});
    const Listing listing = run_descriptors_child(request);
    placed.clear();  // this process's write ends: the pipes end with the child
    ASSERT_EQ(listing.error, "");

    std::set<int> expected{0, 1, 2};
    expected.insert(c.there.begin(), c.there.end());
    EXPECT_EQ(numbers(listing), expected);
    for (std::size_t i = 0; i < pipes.size(); ++i)
      EXPECT_EQ(drain(pipes[i].read_end), "at:" + std::to_string(c.there[i]) + "\n") << "pipe " << i;
  }
}

TEST(PosixLaunch, StandardStreamsFromTheRequest) {
  struct Case {
    os::StandardStream input, output;
    std::string zero, two;  // what the child's descriptors 0 and 2 refer to
  };
  const Case cases[] = {
      {os::StandardStream::NullDevice, os::StandardStream::Shell, "/dev/null", own_link(2)},
      {os::StandardStream::Shell, os::StandardStream::NullDevice, own_link(0), "/dev/null"},
  };
  for (const Case& c : cases) {
    os::LaunchRequest request;
    request.input = c.input;
    request.output = c.output;
    const Listing listing = run_descriptors_child(request);
    ASSERT_EQ(listing.error, "");
    // A stream this process does not have is one the child does not have either.
    EXPECT_EQ(listing.open.contains(0) ? listing.open.at(0) : "", c.zero);
    EXPECT_EQ(listing.open.contains(2) ? listing.open.at(2) : "", c.two);
  }
}

TEST(PosixLaunch, RefusesPlacementsItCannotMake) {
  auto pipe = os::create_pipe();
  ASSERT_TRUE(pipe) << pipe.error();
  const os::NativeHandle closed;
  struct Case {
    std::vector<os::ChildHandle> handles;
    std::string error;
  };
  const Case cases[] = {
      {{{&pipe->write_end, 2}}, "descriptor 2 is a standard stream of the child"},
      {{{&pipe->write_end, 3}, {&pipe->read_end, 3}}, "descriptor 3 is given to the child twice"},
      {{{&closed, 3}}, "a handle for the child is not open"},
  };
  for (const Case& c : cases) {
    os::LaunchRequest request;
    request.program = os::path_join(*os::current_exe_dir().value(), "sidecar_child");
    request.args = {"exit:0"};
    request.handles = c.handles;
    auto child = os::launch_process(request);
    ASSERT_FALSE(child.has_value());
    EXPECT_EQ(child.error(), c.error);
  }
}

TEST(PosixLaunch, ProcessIdIsTheChildsOwn) {
  os::LaunchRequest request;
  request.program = os::path_join(*os::current_exe_dir().value(), "sidecar_child");
  request.args = {"sleep"};
  auto child = os::launch_process(request);
  ASSERT_TRUE(child) << child.error();
  const auto id = os::process_id(*child);
  ASSERT_TRUE(id) << id.error();
  // The child's own process group bears its id.
  EXPECT_EQ(::getpgid(static_cast<pid_t>(*id)), static_cast<pid_t>(*id));
  EXPECT_NE(*id, ::getpid());
  ASSERT_TRUE(child->terminate());
  EXPECT_EQ(child->wait(), (os::ExitStatus{os::ExitStatus::Kind::Signal, SIGKILL}));
}

}  // namespace
