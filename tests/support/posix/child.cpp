// Test-only child processes on POSIX systems, with posix_spawn.
#include "support/child.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "os/env.hpp"
#include "os/path.hpp"

// The process environment as name=value strings, read directly by environment_with below.
extern char** environ;

namespace test_support {

namespace os = framewell_desktop::os;

// Keeps each entry whose name (the text before its first '=') is not a key of changes, in environ
// order, then appends name=value for each change that has a value, in map key order; for example,
// with A=0 B=2 C=3 and changes {A: "1", B: nullopt}, the result is C=3, A=1.
std::vector<std::string> environment_with(const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!changes.contains(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  for (const auto& [name, value] : changes) {
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

std::vector<std::pair<os::NativeString, os::NativeString>> environment_without(const std::vector<std::string>& names) {
  auto env = os::env_snapshot();
  // Names match only on exact byte equality, since POSIX environment names are case-sensitive.
  std::erase_if(env, [&](const auto& kv) {
    for (const auto& n : names)
      if (kv.first == n) return true;
    return false;
  });
  return env;
}

// args[0] is the path handed to posix_spawn, which does no PATH search, so argv must start with a
// usable path; the char pointers point into argv and env, which outlive the call.
Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out_path,
             const std::string& err_path, const std::string& cwd, int input) {
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  // dup2 onto descriptor 0 leaves the new descriptor without close-on-exec, so the child keeps its
  // standard input even when input was made with O_CLOEXEC.
  if (input >= 0)
    ::posix_spawn_file_actions_adddup2(&actions, input, 0);
  else
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in the order they were added, so relative output and error paths resolve
  // against this process's folder and not against cwd.
  if (!cwd.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  // Process group 0 means a new group whose id is the child's pid, which lets kill() signal -pid_
  // to reach the program and any descendants that stay in the group.
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  ::posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp.data());
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number instead of setting errno.
  if (rc == 0)
    pid_ = pid;
  else
    start_error_ = std::strerror(rc);
}

// Polls waitpid every 5 ms; the status is cached because a reaped pid cannot be waited on again. A
// child killed by SIGKILL (signal 9) yields 128 + 9 = 137.
std::optional<int> Child::wait_for_exit(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int st = 0;
    const pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    // A waitpid error, such as a pid that is not our child, gives up at once instead of waiting
    // out the timeout.
    if (r < 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Child::kill() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  // Waits up to 10 s to reap the program after signalling its group.
  if (!status_) wait_for_exit(std::chrono::seconds(10));
}

// Returns the first executable candidate, or the last path unchecked.
std::string chromium_binary() {
  for (const char* p : {"/usr/lib/chromium/chromium", "/usr/lib/chromium-browser/chromium-browser"}) {
    if (::access(p, X_OK) == 0) return p;
  }
  return "/usr/bin/chromium";
}

ChildResult run_child(const ChildRun& run) {
  ChildResult result;
  const os::Path out_path = os::path_join(run.output_folder, "stdout.txt");
  const os::Path err_path = os::path_join(run.output_folder, "stderr.txt");
  // O_CLOEXEC keeps the write end out of the child; if the child held it, its standard input would
  // never reach end of file.
  int in_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0) {
    result.start_error = std::strerror(errno);
    return result;
  }
  std::vector<std::string> argv{run.program};
  argv.insert(argv.end(), run.args.begin(), run.args.end());
  std::vector<std::string> env;
  for (const auto& [k, v] : run.environment) env.push_back(k + "=" + v);

  Child child(argv, env, out_path, err_path, run.working_folder, in_pipe[0]);
  ::close(in_pipe[0]);
  if (!child.started()) {
    ::close(in_pipe[1]);
    result.start_error = child.start_error();
    return result;
  }
  result.started = true;
  // The write end stays open until after_start has run, so a child that reads its input to the end
  // (for example, startup_probe with --wait) blocks until then.
  if (run.after_start) run.after_start();
  ::close(in_pipe[1]);

  auto code = child.wait_for_exit(run.timeout);
  if (!code) {
    child.kill();
    result.timed_out = true;
    // kill() has already reaped the program, so this call returns the cached status at once,
    // usually 137.
    code = child.wait_for_exit(std::chrono::milliseconds(0));
  }
  result.exit_code = code.value_or(-1);
  result.out = read_text(out_path);
  result.err = read_text(err_path);
  return result;
}

// Signal 0 tests only for existence; EPERM means the process exists but belongs to another user.
bool process_exists(std::int64_t pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

}  // namespace test_support
