// A short-lived thread with a chosen stack size and name, which the caller waits for at once.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace framewell_desktop::app {

// Runs body on a new thread and waits for it to end. The error is the operating system's text
// when the thread cannot be created.
std::expected<void, std::string> run_thread_and_join(std::size_t stack_bytes, std::string_view name,
                                                     const std::function<void()>& body);

}  // namespace framewell_desktop::app
