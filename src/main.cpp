// The program's entry: start-up steps, then the window host is assembled and run.
#include "app/shell.hpp"

#ifdef _WIN32
#include <windows.h>
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return framewell_desktop::app::shell_main(); }
#else
int main() { return framewell_desktop::app::shell_main(); }
#endif
