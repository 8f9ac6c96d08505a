// Closing Win32 handles and sockets.
#include "os/handle.hpp"

#include <winsock2.h>
#include <windows.h>

namespace framewell_desktop::os {

void Win32HandleTraits::close(void* h) noexcept { ::CloseHandle(h); }
void SocketTraits::close(std::uintptr_t s) noexcept { ::closesocket(static_cast<SOCKET>(s)); }

}  // namespace framewell_desktop::os
