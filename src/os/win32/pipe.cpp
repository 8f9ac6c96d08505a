// Anonymous pipes on Windows: CreatePipe, and reads that look before they wait.
#include "os/pipe.hpp"

#include <windows.h>

#include <algorithm>
#include <chrono>

#include "os/error.hpp"

namespace framewell_desktop::os {

// With null security attributes, neither end is inheritable. A size of 0 lets the system pick the
// pipe's buffer size.
std::expected<Pipe, std::string> create_pipe() {
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, nullptr, 0)) return std::unexpected(last_os_error_text());
  return Pipe{Win32Handle(read_end), Win32Handle(write_end)};
}

std::expected<void, std::string> write_all(const NativeHandle& handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    // Each write carries at most 1 MiB. Because the prefix is removed by the count actually
    // written, partial writes continue where they stopped.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    if (!::WriteFile(handle.get(), bytes.data(), chunk, &written, nullptr)) return std::unexpected(last_os_error_text());
    bytes.remove_prefix(written);
  }
  return {};
}

// Anonymous pipes cannot be waited on, so look and, when empty, rest for a moment.
ReadResult read_some(const NativeHandle& handle, std::string& buffer, int wait_ms) {
  // With wait_ms 0, the pipe is checked exactly once before Nothing is returned.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (true) {
    DWORD available = 0;
    // Any peek failure, such as a closed write end, is reported as Closed.
    if (!::PeekNamedPipe(handle.get(), nullptr, 0, nullptr, &available, nullptr)) return ReadResult::Closed;
    if (available > 0) {
      char chunk[65536];
      DWORD got = 0;
      // The read asks for no more than the pipe holds, so ReadFile does not block. Anything beyond
      // 64 KiB is left for later calls.
      if (!::ReadFile(handle.get(), chunk, std::min<DWORD>(available, sizeof chunk), &got, nullptr))
        return ReadResult::Closed;
      buffer.append(chunk, got);
      return ReadResult::Data;
    }
    // The deadline is checked only after an empty peek, so data that arrives in time is never
    // dropped. The 1 ms sleeps keep the loop from spinning hot.
    if (std::chrono::steady_clock::now() >= deadline) return ReadResult::Nothing;
    ::Sleep(1);
  }
}

}  // namespace framewell_desktop::os
