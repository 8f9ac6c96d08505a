// The DevTools protocol over the browser's pipe: commands with their ids, answers matched to the
// commands that wait for them, and events handed on in the order they came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "webhost/engine/message_framing.hpp"
#include "webhost/engine/platform.hpp"
#include "webhost/json.hpp"

namespace framewell_desktop::webhost::engine {

// How long a wait reads the browser when there is nothing to do: short enough not to be
// noticed, long enough to keep an idle shell off the processor.
inline constexpr int idle_wait_ms = 10;
// How long call() waits for its answer.
inline constexpr int answer_timeout_ms = 15000;
// A message that grows beyond this without its terminator means the stream is broken.
inline constexpr std::size_t max_message_bytes = std::size_t{256} << 20;

// What the connection hands on. Called from inside the connection's own calls; the receiver may
// send and call again from there.
class ProtocolReceiver {
 public:
  virtual ~ProtocolReceiver() = default;
  // The browser answered a command for the first time.
  virtual void protocol_first_answer() = 0;
  // An event; `params` is an empty object when the message has none that is an object.
  virtual void protocol_event(const std::string& method, const json::Value& params,
                              const std::optional<std::string>& session) = 0;
  // The connection has ended and the browser is gone (nothing asked it to end).
  virtual void protocol_ended(const std::string& reason) = 0;
};

class DevToolsConnection {
 public:
  explicit DevToolsConnection(ProtocolReceiver& receiver) : receiver_(receiver) {}

  // Takes over the started browser; until then nothing is sent or read.
  void open(std::unique_ptr<BrowserProcess> browser) { browser_ = std::move(browser); }
  bool ended() const { return ended_; }
  // True once the browser has answered a command.
  bool answered() const { return answered_; }
  std::int64_t browser_pid() const { return browser_->pid(); }

  // Writes the command; its id, or nothing once the connection has ended (a failed write ends it).
  std::optional<std::int64_t> send(const std::string& method, const json::Value& params, const std::string& session);
  // Sends a command and handles everything else that arrives until its answer is there: its
  // result, or the browser's error message, or why there is no answer.
  std::expected<json::Value, std::string> call(const std::string& method, const json::Value& params,
                                               const std::string& session);
  // Handles one waiting message, or reads (waiting up to wait_ms) when none is waiting.
  void step(int wait_ms);
  // Reads when nothing is waiting, then handles everything that is.
  void pump(int wait_ms);
  // Asks the browser to close, closes the pipe and waits for the process, killing it when it
  // does not end. Nothing is handed on afterwards.
  void close();
  // Gives up on a browser that does not answer: ends its process at once, waits for it, and hands
  // on the end with the reason.
  void abandon(const std::string& reason);
  // Lets go of the browser's process object, whose handles close with it.
  void release() { browser_.reset(); }

 private:
  void read_once(int wait_ms);
  void handle(const std::string& text);
  void lost(const std::string& reason);
  void end(const std::string& reason, bool ask_first);

  std::unique_ptr<BrowserProcess> browser_;
  ProtocolReceiver& receiver_;
  MessageFramer framer_{max_message_bytes};
  std::deque<std::string> incoming_;
  std::int64_t next_id_ = 1;
  std::set<std::int64_t> wanted_;
  std::map<std::int64_t, json::Value> answers_;
  bool answered_ = false, ended_ = false;
};

}  // namespace framewell_desktop::webhost::engine
