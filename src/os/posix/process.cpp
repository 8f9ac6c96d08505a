// Child processes on Linux: posix_spawn, a pidfd as the process handle, waitid on it.
#include "os/process.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
// glibc 2.36 declares these without C linkage for C++ callers.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/env.hpp"
#include "os/error.hpp"
#include "os/fs.hpp"
#include "os/path.hpp"
#include "text/posixcmd.hpp"

extern char** environ;

namespace framewell_desktop::os {
namespace {

ExitStatus status_of(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return {ExitStatus::Kind::Code, static_cast<std::uint32_t>(info.si_status)};
  return {ExitStatus::Kind::Signal, static_cast<std::uint32_t>(info.si_status)};
}

bool is_executable_file(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::expected<std::string, std::string> find_program(const LaunchRequest& r) {
  text::posixcmd::ProgramSearch search;
  search.program = r.program;
  for (const auto& [name, value] : r.env)
    if (name == "PATH") search.child_path = value;
  if (auto dir = current_exe_dir(); dir && *dir) search.exe_dir = **dir;
  search.own_path = env_var_raw("PATH");
  search.current_dir = current_dir();
  return text::posixcmd::find_program(search, is_executable_file);
}

struct SpawnActions {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnActions() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnActions() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

}  // namespace

std::expected<std::optional<ExitStatus>, std::string> ChildProcess::try_wait() {
  if (reaped_) return reaped_;
  siginfo_t info{};
  // WNOWAIT leaves the child waitable, so later queries and the final wait see it too.
  if (::waitid(P_PIDFD, static_cast<id_t>(process_.get()), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return std::unexpected(last_os_error_text());
  if (info.si_pid == 0) return std::optional<ExitStatus>();
  return std::optional<ExitStatus>(status_of(info));
}

std::expected<void, std::string> ChildProcess::terminate() {
  if (::pidfd_send_signal(process_.get(), SIGKILL, nullptr, 0) != 0) return std::unexpected(last_os_error_text());
  return {};
}

std::expected<ExitStatus, std::string> ChildProcess::wait() {
  if (reaped_) return *reaped_;
  siginfo_t info{};
  int rc;
  do {
    rc = ::waitid(P_PIDFD, static_cast<id_t>(process_.get()), &info, WEXITED);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return std::unexpected(last_os_error_text());
  reaped_ = status_of(info);
  return *reaped_;
}

std::expected<NativeHandle, std::string> open_child_log(const Path& path) {
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) return std::unexpected(last_os_error_text());
  return fd;
}

std::expected<NativeHandle, std::string> duplicate_handle(const NativeHandle& handle) {
  // A duplicate shares the open file description, and with it the file position.
  FileDescriptor fd(::fcntl(handle.get(), F_DUPFD_CLOEXEC, 0));
  if (!fd) return std::unexpected(last_os_error_text());
  return fd;
}

std::expected<ChildProcess, std::string> launch_process(const LaunchRequest& r) {
  auto program = find_program(r);
  if (!program) return std::unexpected(program.error());

  // What the child receives at which number: the given output handles, then the extra handles.
  std::vector<std::pair<int, int>> placements;  // (descriptor here, number in the child)
  if (r.stdout_handle != nullptr) placements.emplace_back(r.stdout_handle->get(), 1);
  if (r.stderr_handle != nullptr) placements.emplace_back(r.stderr_handle->get(), 2);
  for (const ChildHandle& h : r.handles) {
    if (h.handle == nullptr || !h.handle->valid()) return std::unexpected(std::string("a handle for the child is not open"));
    const int target = h.at.value_or(h.handle->get());
    if (target < 3) return std::unexpected("descriptor " + std::to_string(target) + " is a standard stream of the child");
    for (const auto& [source, taken] : placements)
      if (taken == target) return std::unexpected("descriptor " + std::to_string(target) + " is given to the child twice");
    placements.emplace_back(h.handle->get(), target);
  }
  int first_free = 3;
  for (const auto& [source, target] : placements) first_free = std::max(first_free, target + 1);

  // Every source is first copied above every number the child is to receive, so that placing
  // one can never overwrite another that is still to be placed (say 4 -> 3 and 3 -> 4), nor
  // one that the null device takes.
  std::vector<FileDescriptor> copies;
  for (const auto& [source, target] : placements) {
    FileDescriptor copy(::fcntl(source, F_DUPFD_CLOEXEC, first_free));
    if (!copy) return std::unexpected(last_os_error_text());
    copies.push_back(std::move(copy));
  }

  // The shell's environment now, each pair set over it by its exact name.
  std::vector<std::string> inherited;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) inherited.emplace_back(*e);
  std::vector<std::string> env_entries = text::posixcmd::merge_environment(std::move(inherited), r.env);
  std::vector<char*> envp;
  for (auto& entry : env_entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::vector<std::string> arg_storage;
  arg_storage.push_back(*program);
  for (const auto& a : r.args) arg_storage.push_back(a);
  std::vector<char*> argv;
  for (auto& a : arg_storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  SpawnActions sa;
  for (std::size_t i = 0; i < placements.size(); ++i)
    posix_spawn_file_actions_adddup2(&sa.actions, copies[i].get(), placements[i].second);
  if (r.input == StandardStream::NullDevice) posix_spawn_file_actions_addopen(&sa.actions, 0, "/dev/null", O_RDONLY, 0);
  if (r.output == StandardStream::NullDevice) {
    if (r.stdout_handle == nullptr) posix_spawn_file_actions_addopen(&sa.actions, 1, "/dev/null", O_WRONLY, 0);
    if (r.stderr_handle == nullptr) posix_spawn_file_actions_addopen(&sa.actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // No other descriptor of the shell reaches the child, whether or not it was opened to close
  // on exec: the numbers between the placed ones, then everything above them (the copies too).
  for (int fd = 3; fd < first_free; ++fd)
    if (std::none_of(placements.begin(), placements.end(), [&](const auto& p) { return p.second == fd; }))
      posix_spawn_file_actions_addclose(&sa.actions, fd);
  posix_spawn_file_actions_addclosefrom_np(&sa.actions, first_free);
  // An empty working folder leaves the child in the shell's own, as on Windows.
  if (!r.working_dir.empty()) posix_spawn_file_actions_addchdir_np(&sa.actions, r.working_dir.c_str());
  // Its own process group, default signal handling and an empty signal mask: the child does
  // not inherit what the shell (or a test runner) set up for itself.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigmask(&sa.attr, &none);
  posix_spawnattr_setsigdefault(&sa.attr, &defaults);
  posix_spawnattr_setpgroup(&sa.attr, 0);
  posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int err = ::posix_spawn(&pid, program->c_str(), &sa.actions, &sa.attr, argv.data(), envp.data());
  if (err != 0) return std::unexpected(os_error_text(err));
  FileDescriptor pidfd(::pidfd_open(pid, 0));
  if (!pidfd) {
    const std::string text = last_os_error_text();
    // Without a handle the child could never be ended or waited for.
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return std::unexpected(text);
  }
  ::fcntl(pidfd.get(), F_SETFD, FD_CLOEXEC);
  return ChildProcess(std::move(pidfd), FileDescriptor());
}

std::expected<std::int64_t, std::string> process_id(const ChildProcess& child) {
  // The kernel names the process behind a pidfd in the descriptor's information file.
  const std::string info_path = "/proc/self/fdinfo/" + std::to_string(child.process_handle().get());
  auto info = read_file(info_path);
  if (!info) return std::unexpected(info.error());
  const auto at = info->find("\nPid:");
  if (at == std::string::npos) return std::unexpected("no process id in " + info_path);
  const long long pid = std::strtoll(info->c_str() + at + 5, nullptr, 10);
  if (pid <= 0) return std::unexpected(std::string("the process has been reaped"));
  return pid;
}

}  // namespace framewell_desktop::os
