// Threads on POSIX systems.
#include "os/thread.hpp"

#include <pthread.h>

#include "os/error.hpp"

namespace framewell_desktop::os {
namespace {

// Lives on the caller's stack; because run_thread_and_join joins the thread before returning, this
// object and the body it points to stay valid for the whole run of the new thread.
struct Start {
  const std::function<void()>* body;
  std::string name;
};

void* thread_entry(void* arg) {
  auto* start = static_cast<Start*>(arg);
  // Linux keeps 15 bytes of a thread's name and refuses a longer one.
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  (*start->body)();
  return nullptr;
}

}  // namespace

std::expected<void, std::string> run_thread_and_join(std::size_t stack_bytes, std::string_view name,
                                                     const std::function<void()>& body) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected(os_error_text(rc));
  if (int rc = pthread_attr_setstacksize(&attr, stack_bytes); rc != 0) {
    pthread_attr_destroy(&attr);
    return std::unexpected(os_error_text(rc));
  }
  Start start{&body, std::string(name)};
  pthread_t thread;
  // The attributes are destroyed right after creation, which is allowed: the thread has already
  // taken its stack size from them.
  const int rc = pthread_create(&thread, &attr, thread_entry, &start);
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::unexpected(os_error_text(rc));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace framewell_desktop::os
