// Move-only owners of operating-system handles: Win32 HANDLE, POSIX descriptor, socket.
#pragma once

#include <cstdint>
#include <utility>

namespace framewell_desktop::os {

// Owns one handle of the kind that Traits describes and closes it when discarded.
template <class Traits>
class UniqueHandle {
 public:
  using value_type = typename Traits::value_type;

  UniqueHandle() noexcept = default;
  explicit UniqueHandle(value_type value) noexcept : value_(value) {}
  UniqueHandle(UniqueHandle&& other) noexcept : value_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  bool valid() const noexcept { return Traits::is_valid(value_); }
  explicit operator bool() const noexcept { return valid(); }
  value_type get() const noexcept { return value_; }

  value_type release() noexcept { return std::exchange(value_, Traits::invalid); }
  void reset(value_type value = Traits::invalid) noexcept {
    const value_type old = std::exchange(value_, value);
    if (Traits::is_valid(old)) Traits::close(old);
  }

 private:
  value_type value_ = Traits::invalid;
};

// A Win32 HANDLE. Some calls report failure with NULL and others with INVALID_HANDLE_VALUE
// (-1); neither is ever owned, so both count as invalid. (The pseudo-handle of the current
// process is also -1 and must never be owned.)
struct Win32HandleTraits {
  using value_type = void*;
  static constexpr value_type invalid = nullptr;
  static bool is_valid(value_type h) noexcept {
    return h != nullptr && h != reinterpret_cast<value_type>(static_cast<std::intptr_t>(-1));
  }
  static void close(value_type h) noexcept;  // defined by the Windows backend
};
using Win32Handle = UniqueHandle<Win32HandleTraits>;

// A POSIX file descriptor.
struct FileDescriptorTraits {
  using value_type = int;
  static constexpr value_type invalid = -1;
  static bool is_valid(value_type fd) noexcept { return fd >= 0; }
  static void close(value_type fd) noexcept;  // defined by the POSIX backend
};
using FileDescriptor = UniqueHandle<FileDescriptorTraits>;

// A socket: a SOCKET (INVALID_SOCKET is all bits set) on Windows, a descriptor elsewhere.
struct SocketTraits {
#ifdef _WIN32
  using value_type = std::uintptr_t;
  static constexpr value_type invalid = ~static_cast<std::uintptr_t>(0);
#else
  using value_type = int;
  static constexpr value_type invalid = -1;
#endif
  static bool is_valid(value_type s) noexcept { return s != invalid; }
  static void close(value_type s) noexcept;  // defined by each backend
};
using Socket = UniqueHandle<SocketTraits>;

// The owner for this system's process, thread, file and pipe handles.
#ifdef _WIN32
using NativeHandle = Win32Handle;
#else
using NativeHandle = FileDescriptor;
#endif

}  // namespace framewell_desktop::os
