// Anonymous pipes: creating one, writing all of a message, reading what is there with a time limit.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "os/handle.hpp"

namespace framewell_desktop::os {

// Bytes written to write_end come out of read_end. Neither end is inheritable; a launch hands
// an end to a child through LaunchRequest::handles.
struct Pipe {
  NativeHandle read_end;
  NativeHandle write_end;
};

std::expected<Pipe, std::string> create_pipe();

// Writes all bytes. A reader that has gone away is an error text, never a signal that ends
// this process (POSIX: SIGPIPE is held back on the calling thread for the write).
std::expected<void, std::string> write_all(const NativeHandle& handle, std::string_view bytes);

enum class ReadResult { Data, Nothing, Closed };
// Appends what the pipe holds, waiting up to wait_ms while it is empty: Data when bytes came,
// Nothing when none came in time, Closed at the pipe's end or on a read error.
ReadResult read_some(const NativeHandle& handle, std::string& buffer, int wait_ms);

}  // namespace framewell_desktop::os
