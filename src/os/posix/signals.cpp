// Quit requests on POSIX systems: the signal handler only sets a flag, which the main loop reads.
#include "os/signals.hpp"

#include <signal.h>

#include <atomic>

#include "os/error.hpp"

namespace framewell_desktop::os {
namespace {

// A lock-free atomic is the one shared object that a signal handler may touch.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> requested{0};

extern "C" void note_request(int) { requested.store(1, std::memory_order_relaxed); }

}  // namespace

std::expected<void, std::string> watch_quit_requests() {
  struct sigaction action {};
  action.sa_handler = note_request;
  sigemptyset(&action.sa_mask);
  // Restarted calls keep blocking waits (a child's end, a pipe write) from failing half done; the
  // main loop's own short polls end early all the same.
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    if (::sigaction(signal, &action, nullptr) != 0) return std::unexpected(last_os_error_text());
  }
  return {};
}

bool take_quit_request() noexcept { return requested.exchange(0, std::memory_order_relaxed) != 0; }

}  // namespace framewell_desktop::os
