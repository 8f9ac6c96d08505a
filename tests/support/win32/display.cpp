// On Windows the display is the system's own; under Wine it is the X display that the wineserver
// was started with. Without one Wine refuses every top-level window, so trying one tells.
#include "support/display.hpp"

#include <windows.h>

namespace test_support {

bool ensure_test_display(const char*) {
  static const bool usable = [] {
    HWND probe = CreateWindowExW(0, L"STATIC", L"display probe", WS_OVERLAPPED, 0, 0, 16, 16, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (probe == nullptr) return false;
    DestroyWindow(probe);
    return true;
  }();
  return usable;
}

}  // namespace test_support
