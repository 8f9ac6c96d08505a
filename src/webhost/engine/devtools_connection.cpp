// The DevTools protocol over the browser's pipe.
#include "webhost/engine/devtools_connection.hpp"

#include <chrono>
#include <cstdio>

namespace framewell_desktop::webhost::engine {

using Clock = std::chrono::steady_clock;
using json::Value;

// Ids count up from 1 and are used up even when the write fails. The session goes into the message
// only when non-empty, so an empty string addresses the browser itself.
std::optional<std::int64_t> DevToolsConnection::send(const std::string& method, const Value& params,
                                                     const std::string& session) {
  if (!browser_ || ended_) return std::nullopt;
  const std::int64_t id = next_id_++;
  json::Object message{{"id", id}, {"method", method}, {"params", params}};
  if (!session.empty()) message.emplace_back("sessionId", session);
  std::string bytes = json::serialize(Value(std::move(message)));
  // A NUL byte ends each message on the pipe.
  bytes.push_back('\0');
  if (auto sent = browser_->send(bytes); !sent) {
    // A failed write ends the connection as a loss: the browser gets time to exit before it is
    // killed, and the receiver hears of the end.
    lost("cannot write to the browser: " + sent.error());
    return std::nullopt;
  }
  return id;
}

std::expected<Value, std::string> DevToolsConnection::call(const std::string& method, const Value& params,
                                                           const std::string& session) {
  const auto id = send(method, params, session);
  if (!id) return std::unexpected(std::string("the browser engine has ended"));
  // Registered so that handle() keeps this answer; answers to ids that nobody waits for are
  // dropped.
  wanted_.insert(*id);
  const auto deadline = Clock::now() + std::chrono::milliseconds(answer_timeout_ms);
  while (true) {
    if (auto it = answers_.find(*id); it != answers_.end()) {
      Value answer = std::move(it->second);
      answers_.erase(it);
      if (const Value* error = answer.find("error"); error != nullptr)
        return std::unexpected(error->string_at("message").value_or("the browser refused the command"));
      const Value* result = answer.find("result");
      return result != nullptr ? *result : Value(json::Object{});
    }
    if (ended_) {
      wanted_.erase(*id);
      return std::unexpected(std::string("the browser engine has ended"));
    }
    if (Clock::now() >= deadline) {
      // Unregistered on timeout, so an answer that comes late is dropped rather than left in
      // answers_.
      wanted_.erase(*id);
      return std::unexpected("the browser did not answer " + method + " in time");
    }
    // While waiting, every other message is handled in turn, so events are dispatched and the
    // receiver may send or call again from inside this loop.
    step(idle_wait_ms);
  }
}

void DevToolsConnection::step(int wait_ms) {
  if (incoming_.empty()) read_once(wait_ms);
  if (!incoming_.empty()) {
    std::string message = std::move(incoming_.front());
    incoming_.pop_front();
    handle(message);
  }
}

void DevToolsConnection::pump(int wait_ms) {
  if (ended_) return;
  if (incoming_.empty()) read_once(wait_ms);
  // Stops once a handled message ends the connection, since end() has cleared the queue.
  while (!incoming_.empty() && !ended_) {
    std::string message = std::move(incoming_.front());
    incoming_.pop_front();
    handle(message);
  }
}

void DevToolsConnection::close() {
  // When the browser was never opened or the connection has already ended, only the flag is set
  // and nothing is handed on.
  if (!browser_ || ended_) {
    ended_ = true;
    return;
  }
  send("Browser.close", Value(json::Object{}), {});
  // A failed write has already ended the connection; the process is waited for again regardless.
  ended_ = true;
  browser_->close_pipe();
  // The browser has five seconds to exit on its own, then it is killed and waited for up to five
  // more.
  if (!browser_->wait_exit(5000)) {
    browser_->kill();
    browser_->wait_exit(5000);
  }
}

void DevToolsConnection::read_once(int wait_ms) {
  if (!browser_ || ended_) return;
  const auto read = browser_->receive(framer_.input(), wait_ms);
  if (read == BrowserProcess::Read::Closed) {
    lost(framer_.inside_message() ? "the browser's connection ended inside a message"
                                  : "the browser closed its connection");
    return;
  }
  // take_messages() fails when a message outgrows max_message_bytes without its terminator.
  if (!framer_.take_messages(incoming_)) lost("the browser sent a message without an end");
}

void DevToolsConnection::lost(const std::string& reason) { end(reason, true); }

void DevToolsConnection::abandon(const std::string& reason) { end(reason, false); }

// A browser whose pipe has closed usually ends by itself; one that never answered is not asked.
void DevToolsConnection::end(const std::string& reason, bool ask_first) {
  if (ended_) return;
  // Set first, so an end reached again, e.g. from the receiver's own handling, returns at once.
  ended_ = true;
  if (browser_) {
    browser_->close_pipe();
    if (!ask_first || !browser_->wait_exit(2000)) {
      browser_->kill();
      browser_->wait_exit(2000);
    }
  }
  // Messages already read but not yet handled are discarded.
  incoming_.clear();
  receiver_.protocol_ended(reason);
}

void DevToolsConnection::handle(const std::string& text) {
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) {
    std::fprintf(stderr, "ignoring a malformed message from the browser: %s\n",
                 parsed ? "not an object" : parsed.error().c_str());
    std::fflush(stderr);
    return;
  }
  const Value& message = *parsed;
  if (auto id = message.integer_at("id")) {
    // Only answers that a call() waits for are stored. Any answer, wanted or not, counts as the
    // first.
    if (wanted_.erase(*id) > 0) answers_[*id] = message;
    if (!answered_) {
      answered_ = true;
      receiver_.protocol_first_answer();
    }
    return;
  }
  const auto method = message.string_at("method");
  if (!method) return;
  static const Value empty(json::Object{});
  const Value* found = message.find("params");
  // A missing or non-object params becomes the one shared empty object.
  const Value& params = found != nullptr && found->is_object() ? *found : empty;
  receiver_.protocol_event(*method, params, message.string_at("sessionId"));
}

}  // namespace framewell_desktop::webhost::engine
