// A child process for the sidecar tests; its last argument picks what it does:
//   exit:N   ends at once with exit code N
//   sleep    stays up (at most 60 s) until it is ended
//   streams  writes three lines to each output stream, alternating, then ends with 0
//   report   prints its arguments, working folder, whether input is at its end, and environment
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/native.hpp"

namespace os = framewell_desktop::os;

static int run(const std::vector<std::string>& args) {
  const std::string mode = args.empty() ? "" : args.back();
  if (mode.rfind("exit:", 0) == 0) std::exit(static_cast<int>(std::stoull(mode.substr(5))));
  if (mode == "sleep") {
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
  }
  if (mode == "streams") {
    for (int i = 1; i <= 3; ++i) {
      std::fprintf(stdout, "out %d\n", i);
      std::fflush(stdout);
      std::fprintf(stderr, "err %d\n", i);
      std::fflush(stderr);
    }
    return 0;
  }
  if (mode == "report") {
    for (const auto& a : args) std::printf("arg:%s\n", a.c_str());
    if (auto cwd = os::current_dir()) std::printf("cwd:%s\n", os::to_utf8_lossy(*cwd).c_str());
    std::printf("stdin:%s\n", std::getc(stdin) == EOF ? "eof" : "data");
#ifndef _WIN32
    std::printf("own-process-group:%s\n", ::getpgrp() == ::getpid() ? "yes" : "no");
#endif
    for (const auto& [name, value] : os::env_snapshot())
      std::printf("env:%s=%s\n", os::to_utf8_lossy(name).c_str(), os::to_utf8_lossy(value).c_str());
    return 0;
  }
  std::fprintf(stderr, "unknown mode\n");
  return 2;
}

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

int wmain(int argc, wchar_t** argv) {
  // Bytes as written, like the Node runtime: no line-end translation.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(os::to_utf8_lossy(argv[i]));
  return run(args);
}
#else
int main(int argc, char** argv) { return run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
