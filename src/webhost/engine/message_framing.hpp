// The DevTools pipe's framing: each message is one JSON text ended by a NUL byte.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace framewell_desktop::webhost::engine {

// Cuts the bytes read from the pipe into messages. Each byte is looked at once, however many
// reads a message takes.
class MessageFramer {
 public:
  explicit MessageFramer(std::size_t max_message_bytes) : max_message_bytes_(max_message_bytes) {}

  // Where a read appends what it got.
  std::string& input() { return buffer_; }
  // Moves the messages that are complete to the end of `out`, in order, without their
  // terminators. False when the unfinished message has grown beyond the limit: the stream is broken.
  bool take_messages(std::deque<std::string>& out);
  // True while part of a message is waiting for the rest.
  bool inside_message() const { return !buffer_.empty(); }

 private:
  std::size_t max_message_bytes_;
  std::string buffer_;
  std::size_t scanned_ = 0;  // the bytes at the start of buffer_ known to hold no terminator
};

}  // namespace framewell_desktop::webhost::engine
