// Test helper: runs the shell's process preparation, then prints the executable's path, the
// working folder, CEF_PATH and the remote-debugging-port variable it ended with. With the
// argument "--wait" it first reads its standard input to the end, so a test can change the
// executable's surroundings after the start.
#include <cstdio>
#include <iostream>
#include <string>

#include "app/startup.hpp"
#include "os/env.hpp"
#include "support/native_escape.hpp"
#include "os/fs.hpp"
#include "webhost/engine_env.hpp"

namespace fw = framewell_desktop;

namespace {

using test_support::escaped;

void print(const char* label, const std::optional<fw::os::NativeString>& value) {
  std::cout << label << (value ? "=" + escaped(*value) : std::string(" unset")) << "\n";
}

int run(bool wait) {
  if (wait) {
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
  }
  fw::app::prepare_process();
  const auto exe = fw::os::current_exe_path();
  const auto cwd = fw::os::current_dir();
  print("exe", exe ? std::optional(*exe) : std::nullopt);
  print("cwd", cwd ? std::optional(*cwd) : std::nullopt);
  print("CEF_PATH", fw::os::env_var_raw("CEF_PATH"));
  print("port", fw::os::env_var_raw(fw::webhost::remote_debugging_port_variable));
  std::cout.flush();
  return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return run(argc > 1 && std::wstring(argv[1]) == L"--wait"); }
#else
int main(int argc, char** argv) { return run(argc > 1 && std::string(argv[1]) == "--wait"); }
#endif
