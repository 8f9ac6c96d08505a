// A child process for the sidecar tests; its last argument picks what it does:
//   exit:N   ends at once with exit code N
//   sleep    stays up (at most 60 s) until it is ended
//   streams  writes three lines to each output stream, alternating, then ends with 0
//   report   prints its arguments, working folder, whether input is at its end, and environment
//   descriptors  (POSIX) writes "at:N" into each open descriptor N above 2, then prints every
//            open descriptor and what it refers to
//   handles  (Windows) writes "at:V" into each handle value V given before the mode, printing
//            "V:written" or "V:refused" for each
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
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
#ifdef _WIN32
  if (mode == "handles") {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      const auto handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(args[i])));
      const std::string message = "at:" + args[i] + "\n";
      DWORD written = 0;
      const bool ok = ::WriteFile(handle, message.data(), static_cast<DWORD>(message.size()), &written, nullptr);
      std::printf("%s:%s\n", args[i].c_str(), ok ? "written" : "refused");
    }
    return 0;
  }
#else
  if (mode == "descriptors") {
    std::string listing;
    for (int fd = 0; fd < 1024; ++fd) {
      if (::fcntl(fd, F_GETFD) == -1) continue;
      char target[512] = {};
      const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
      listing += "open:" + std::to_string(fd) + "=" + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0) + "\n";
      if (fd > 2) {
        const std::string message = "at:" + std::to_string(fd) + "\n";
        (void)!::write(fd, message.data(), message.size());
      }
    }
    std::fputs(listing.c_str(), stdout);
    return 0;
  }
#endif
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
