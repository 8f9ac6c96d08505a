// Threads with a chosen stack size and name, for work that needs more stack than the default.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace framewell_desktop::os {

// Runs body on a new thread with at least stack_bytes of stack and the name (Linux keeps its
// first 15 bytes; on Windows it is the thread's description) and waits for it to end. The error
// is the system's text when the thread cannot be created; body then never runs.
std::expected<void, std::string> run_thread_and_join(std::size_t stack_bytes, std::string_view name,
                                                     const std::function<void()>& body);

}  // namespace framewell_desktop::os
