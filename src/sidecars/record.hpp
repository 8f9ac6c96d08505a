// The shell-wide record of started sidecars, and the run-event handler that ends them at exit.
#pragma once

#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "os/process.hpp"
#include "webhost/app.hpp"

namespace framewell_desktop {

// A mutex over a value that remembers when a holder was ended by an exception while it held
// the lock. The flag is never cleared; locking a poisoned mutex still acquires it and says so.
template <class T>
class PoisonMutex {
 public:
  class Guard {
   public:
    Guard(Guard&&) = delete;
    ~Guard() {
      // An exception passing through the guard means the value may be half changed.
      if (std::uncaught_exceptions() > exceptions_at_entry_) owner_.poisoned_ = true;
      owner_.mutex_.unlock();
    }
    // Whether an earlier holder was ended by an exception.
    bool poisoned() const noexcept { return was_poisoned_; }
    T& operator*() noexcept { return owner_.value_; }
    T* operator->() noexcept { return &owner_.value_; }

   private:
    friend class PoisonMutex;
    explicit Guard(PoisonMutex& owner)
        : owner_(owner), exceptions_at_entry_(std::uncaught_exceptions()) {
      owner_.mutex_.lock();
      was_poisoned_ = owner_.poisoned_;
    }
    PoisonMutex& owner_;
    int exceptions_at_entry_;
    bool was_poisoned_ = false;
  };

  PoisonMutex() = default;
  // Moving is only for handing a value that nobody holds to its owner (registration).
  PoisonMutex(PoisonMutex&& other) noexcept : value_(std::move(other.value_)), poisoned_(other.poisoned_) {}

  Guard lock() { return Guard(*this); }
  bool is_poisoned() {
    std::lock_guard hold(mutex_);
    return poisoned_;
  }

 private:
  std::mutex mutex_;
  T value_{};
  bool poisoned_ = false;
};

// The sidecars started by this process: the web server first, then the MCP server. Entries are
// never removed; discarding the record closes their handles without ending the processes.
struct Sidecars {
  PoisonMutex<std::vector<os::ChildProcess>> children;
};

// Moves the children onto the end of the registered record's list, in the order given. A
// poisoned list is a fatal error: the children are not stored, and are ended first.
void append_sidecars(const webhost::AppHandle& app, std::vector<os::ChildProcess> children);

// Terminates and waits for every stored sidecar, the web server first, each one ended before the
// next is touched; a poisoned list is left alone. Entries and their handles stay in the list.
void end_stored_sidecars(const webhost::AppHandle& app);

// end_stored_sidecars on Exit; every other event passes unchanged.
void handle_run_event(const webhost::AppHandle& app, webhost::AppRunEvent event);

}  // namespace framewell_desktop
