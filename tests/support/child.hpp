// Test-only child processes: keep a program running while a test looks at it (Child), or run
// one to its end with a time limit and collect its output (run_child, built on Child).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "os/native.hpp"

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace test_support {

// The whole file's bytes; empty when it cannot be read.
inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Given program, arguments, working folder and whole environment; standard output and error
// land in files, standard input is a pipe.
struct ChildRun {
  framewell_desktop::os::Path program;
  std::vector<framewell_desktop::os::NativeString> args;
  framewell_desktop::os::Path working_folder;
  std::vector<std::pair<framewell_desktop::os::NativeString, framewell_desktop::os::NativeString>> environment;
  framewell_desktop::os::Path output_folder;  // receives "stdout.txt" and "stderr.txt"
  std::function<void()> after_start;          // runs before the child's standard input is closed
  std::chrono::milliseconds timeout{60000};
};

struct ChildResult {
  bool started = false;
  std::string start_error;
  bool timed_out = false;
  int exit_code = -1;
  std::string out, err;
};

// Starts the program and waits for its end; one that outlives the time limit is killed.
ChildResult run_child(const ChildRun& run);

// True while a process with this id exists (on POSIX also one that has ended and was not yet
// collected by its parent).
bool process_exists(std::int64_t pid);

// This process's environment without the named variables (names compared as the system does).
std::vector<std::pair<framewell_desktop::os::NativeString, framewell_desktop::os::NativeString>> environment_without(
    const std::vector<std::string>& names);

#ifndef _WIN32

// The environment of this process with the given changes; a nullopt value removes the name.
std::vector<std::string> environment_with(const std::map<std::string, std::optional<std::string>>& changes);

// A started program in a process group of its own, with its output in files and its standard
// input from /dev/null or the given descriptor. Discarding it kills the whole group and reaps
// the program.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out_path,
        const std::string& err_path, const std::string& cwd = "", int input = -1);
  ~Child() { kill(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }
  // Why the program could not be started.
  const std::string& start_error() const { return start_error_; }

  // The exit code, or 128 + the signal number; nullopt while it runs past the timeout.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);

  void kill();

 private:
  pid_t pid_ = -1;
  std::string start_error_;
  std::optional<int> status_;
};

// Debian's browser binary itself: the launcher on the PATH adds switches of its own.
std::string chromium_binary();

#else

// A started program, with its standard output and error in files (a path "NUL": the null
// device) and its standard input from the null device or the given handle. Discarding it ends
// the program and waits for its end.
class Child {
 public:
  using Environment = std::vector<std::pair<framewell_desktop::os::NativeString, framewell_desktop::os::NativeString>>;

  // The command line is the program's quoted path and the arguments as they are. Without an
  // environment the program gets this process's. The flags go to CreateProcessW.
  Child(const framewell_desktop::os::Path& program, const std::vector<framewell_desktop::os::NativeString>& args,
        const framewell_desktop::os::Path& working_folder, const std::optional<Environment>& environment,
        const framewell_desktop::os::Path& out_path, const framewell_desktop::os::Path& err_path,
        void* input = nullptr, unsigned long flags = 0);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  unsigned long pid() const { return pid_; }
  bool started() const { return process_ != nullptr; }
  // Why the program could not be started.
  const std::string& start_error() const { return start_error_; }

  // The exit code; nullopt while it runs past the timeout.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);

  // Ends the program (exit code 1) unless it has ended, and waits for its end.
  void kill();

 private:
  void* process_ = nullptr;
  unsigned long pid_ = 0;
  std::string start_error_;
  std::optional<int> status_;
};

#endif

}  // namespace test_support
