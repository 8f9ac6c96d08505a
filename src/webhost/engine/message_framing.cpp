// Cutting the browser's byte stream into its NUL-ended messages.
#include "webhost/engine/message_framing.hpp"

namespace framewell_desktop::webhost::engine {

bool MessageFramer::take_messages(std::deque<std::string>& out) {
  std::size_t start = 0;
  // Searching from where the last search stopped: a large message arrives in thousands of reads,
  // and searching it whole after each of them costs time in the square of its size.
  for (std::size_t end; (end = buffer_.find('\0', scanned_)) != std::string::npos; scanned_ = start) {
    out.push_back(buffer_.substr(start, end - start));
    start = end + 1;
  }
  // What stays is the tail of the last read, so this copies no more than a read brought.
  buffer_.erase(0, start);
  scanned_ = buffer_.size();
  return buffer_.size() <= max_message_bytes_;
}

}  // namespace framewell_desktop::webhost::engine
