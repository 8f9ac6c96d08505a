// The protocol connection: answers matched to the command that waits for them, events handed on
// in order meanwhile, and the end of the browser's connection seen by a waiting call.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webhost/engine/devtools_connection.hpp"

namespace framewell_desktop::webhost::engine {
namespace {

// A browser that replies to each command with the given messages, "{id}" standing for the
// command's id and a leading "<unfinished>" leaving the message without its end; once they are
// read it has nothing more to say, or closes its end.
struct Replies {
  std::vector<std::string> messages;
  bool close_after = false;
};

class Browser : public BrowserProcess {
 public:
  explicit Browser(Replies replies) : replies_(std::move(replies)) {}
  std::expected<void, std::string> send(std::string_view bytes) override {
    const auto command = json::parse(bytes.substr(0, bytes.size() - 1));
    const std::string id = std::to_string(command->integer_at("id").value_or(-1));
    for (std::string m : replies_.messages) {
      for (auto at = m.find("{id}"); at != std::string::npos; at = m.find("{id}")) m.replace(at, 4, id);
      pending_.push_back(m.starts_with("<unfinished>") ? m.substr(12) : m + '\0');
    }
    return {};
  }
  Read receive(std::string& buffer, int) override {
    if (pending_.empty()) return replies_.close_after ? Read::Closed : Read::Nothing;
    buffer += pending_.front();
    pending_.pop_front();
    return Read::Data;
  }
  void close_pipe() override {}
  bool wait_exit(int) override { return true; }
  void kill() override {}
  std::int64_t pid() const override { return 1; }

 private:
  Replies replies_;
  std::deque<std::string> pending_;
};

struct Log : ProtocolReceiver {
  std::vector<std::string> lines;
  void protocol_first_answer() override { lines.push_back("first answer"); }
  void protocol_event(const std::string& method, const json::Value& params,
                      const std::optional<std::string>& session) override {
    lines.push_back(method + " " + json::serialize(params) + (session ? " in " + *session : ""));
  }
  void protocol_ended(const std::string& reason) override { lines.push_back("ended: " + reason); }
};

TEST(DevToolsConnection, ACallGetsItsOwnAnswerAndHandsOnWhatCameBefore) {
  const struct {
    const char* what;
    Replies replies;
    std::string outcome;  // the result's JSON text, or "error: " and the text
    std::vector<std::string> log;
  } cases[] = {
      {"result", {{R"({"id":{id},"result":{"windowId":3}})"}}, R"({"windowId":3})", {"first answer"}},
      {"no result", {{R"({"id":{id}})"}}, "{}", {"first answer"}},
      {"browser's error", {{R"({"id":{id},"error":{"code":-32000,"message":"No target with given id"}})"}},
       "error: No target with given id", {"first answer"}},
      {"error without message", {{R"({"id":{id},"error":{}})"}}, "error: the browser refused the command",
       {"first answer"}},
      {"another command's answer and events first",
       {{R"({"id":999,"result":{"other":true}})", R"({"method":"Target.targetDestroyed","params":{"targetId":"T1"}})",
         R"({"method":"Page.lifecycleEvent","params":"not an object","sessionId":"S-1"})", "[1]",
         R"({"id":{id},"result":{"ok":1}})"}},
       R"({"ok":1})",
       {"first answer", R"(Target.targetDestroyed {"targetId":"T1"})", "Page.lifecycleEvent {} in S-1"}},
      {"connection closed before the answer",
       {{R"({"method":"Target.targetCreated","params":{}})"}, true},
       "error: the browser engine has ended",
       {"Target.targetCreated {}", "ended: the browser closed its connection"}},
      {"connection closed inside a message",
       {{R"(<unfinished>{"id":{id},"res)"}, true},
       "error: the browser engine has ended",
       {"ended: the browser's connection ended inside a message"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Log log;
    DevToolsConnection connection(log);
    connection.open(std::make_unique<Browser>(c.replies));
    auto answer = connection.call("Browser.getWindowForTarget", json::Value(json::Object{}), {});
    EXPECT_EQ(answer ? json::serialize(*answer) : "error: " + answer.error(), c.outcome);
    EXPECT_EQ(log.lines, c.log);
    // A later answer to the first command is not taken for the next one's.
    if (!connection.ended()) {
      auto next = connection.call("Target.attachToTarget", json::Value(json::Object{}), "S-1");
      EXPECT_EQ(next ? json::serialize(*next) : "error: " + next.error(), c.outcome);
      EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "first answer"), 1);
    } else {
      EXPECT_EQ(connection.send("Browser.close", json::Value(json::Object{}), {}), std::nullopt);
    }
  }
}

}  // namespace
}  // namespace framewell_desktop::webhost::engine
