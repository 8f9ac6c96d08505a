// Reports the console this program was started with, for the launch tests: its own process id,
// whether it has a console window, and which processes are attached to its console. The console
// is a Windows matter; on other systems the program only ends.
#ifdef _WIN32
#include <windows.h>

#include <cstdio>

int wmain() {
  std::printf("self:%lu\n", static_cast<unsigned long>(::GetCurrentProcessId()));
  std::printf("console-window:%s\n", ::GetConsoleWindow() != nullptr ? "yes" : "no");
  DWORD ids[64];
  const DWORD count = ::GetConsoleProcessList(ids, 64);
  std::printf("console-processes:");
  for (DWORD i = 0; i < count && i < 64; ++i) std::printf(" %lu", static_cast<unsigned long>(ids[i]));
  std::printf("\n");
  return 0;
}
#else
int main() { return 0; }
#endif
