// Anonymous pipes on POSIX systems: pipe2, poll and a write with SIGPIPE held back.
#include "os/pipe.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "os/error.hpp"

namespace framewell_desktop::os {

std::expected<Pipe, std::string> create_pipe() {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(last_os_error_text());
  return Pipe{FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

std::expected<void, std::string> write_all(const NativeHandle& handle, std::string_view bytes) {
  // A reader that has gone away must not end this process with SIGPIPE: block the signal on
  // this thread for the write and take back one that the write raised.
  sigset_t pipe_set, old_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  std::expected<void, std::string> result;
  while (!bytes.empty()) {
    const ssize_t n = ::write(handle.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      if (code == EPIPE) {
        const timespec zero{};
        sigtimedwait(&pipe_set, nullptr, &zero);
      }
      result = std::unexpected(os_error_text(code));
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  return result;
}

ReadResult read_some(const NativeHandle& handle, std::string& buffer, int wait_ms) {
  pollfd p{handle.get(), POLLIN, 0};
  const int ready = ::poll(&p, 1, wait_ms);
  if (ready <= 0) return ReadResult::Nothing;
  char chunk[65536];
  const ssize_t n = ::read(handle.get(), chunk, sizeof chunk);
  if (n < 0) return errno == EINTR || errno == EAGAIN ? ReadResult::Nothing : ReadResult::Closed;
  if (n == 0) return ReadResult::Closed;
  buffer.append(chunk, static_cast<std::size_t>(n));
  return ReadResult::Data;
}

}  // namespace framewell_desktop::os
