// Test-only runner of a child process: given program, arguments, working folder and whole
// environment; standard output and error land in files, standard input is a pipe.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "os/native.hpp"

namespace foundation_test {

namespace os = framewell_desktop::os;

struct ChildRun {
  os::Path program;
  std::vector<os::NativeString> args;
  os::Path working_folder;
  std::vector<std::pair<os::NativeString, os::NativeString>> environment;
  os::Path output_folder;  // receives "stdout.txt" and "stderr.txt"
  std::function<void()> after_start;  // runs before the child's standard input is closed
  std::chrono::milliseconds timeout{60000};
};

struct ChildResult {
  bool started = false;
  std::string start_error;
  bool timed_out = false;
  int exit_code = -1;
  std::string out, err;
};

ChildResult run_child(const ChildRun& run);

// This process's environment without the named variables (names compared as the system does).
std::vector<std::pair<os::NativeString, os::NativeString>> environment_without(
    const std::vector<std::string>& names);

}  // namespace foundation_test
