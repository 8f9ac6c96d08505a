// The page channel between a page's call of the binding and the host: what the host is asked
// (command, the calling window, whether the page is the host's own), and the answer the page gets.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scripted_browser.hpp"
#include "webhost/engine/browser_windows.hpp"
#include "webhost/engine/devtools_connection.hpp"
#include "webhost/engine/page_channel.hpp"

namespace framewell_desktop::webhost::scripted {
namespace {

// The connection needs a receiver for protocol traffic; these tests only look at what is sent, so
// every callback does nothing.
struct Ignore : engine::ProtocolReceiver {
  void protocol_first_answer() override {}
  void protocol_event(const std::string&, const json::Value&, const std::optional<std::string>&) override {}
  void protocol_ended(const std::string&) override {}
};

// A channel over a scripted browser, a window "main" in session "S-1" whose page has the
// execution contexts 7 (the host's origin) and 8 (the local web server's), and a host that
// refuses "refused" and cannot answer "unanswered".
struct Channel {
  Channel() {
    // The process shares the script, so every command the channel writes lands in script->sent and
    // is answered at once.
    connection.open(std::make_unique<ScriptedProcess>(script));
    window.label = "main";
    window.session_id = "S-1";
    // Each context maps its id to an origin and the frame "F1"; the cases below show 7 judged
    // local, and both 8 and an id not in the map judged remote.
    window.contexts[7] = {"http://orvik.localhost", "F1"};
    window.contexts[8] = {"http://127.0.0.1:3000", "F1"};
    // Every permission check is logged as "command label local" or "command label remote", so each
    // case can compare the exact questions the host was asked.
    host.permit = [this](std::string_view command, std::string_view label, bool local) -> std::expected<void, std::string> {
      asked.push_back(std::string(command) + " " + std::string(label) + (local ? " local" : " remote"));
      if (command == "refused") return std::unexpected(std::string("Command refused not allowed by ACL"));
      return {};
    };
    host.answer = [](std::string_view command) -> std::expected<json::Value, std::string> {
      if (command == "unanswered") return std::unexpected(std::string("Command unanswered is not available in this host"));
      return json::Value("answer to " + std::string(command));
    };
  }

  // The expression of the one command the channel sent, with its context and session.
  std::optional<std::string> call(const std::string& params) {
    // Counting sent messages before the call lets the helper return nothing when the call sent no
    // command or more than one.
    const std::size_t before = script->sent.size();
    channel.binding_called(window, *json::parse(params));
    if (script->sent.size() != before + 1) return std::nullopt;
    auto sent = json::parse(script->sent.back());
    const json::Value* p = sent->find("params");
    // The answer must go through Runtime.evaluate on the window's session, into the context that
    // made the call.
    EXPECT_EQ(sent->string_at("method"), "Runtime.evaluate");
    EXPECT_EQ(sent->string_at("sessionId"), "S-1");
    EXPECT_EQ(p->integer_at("contextId"), json::parse(params)->integer_at("executionContextId"));
    return p->string_at("expression");
  }

  std::shared_ptr<BrowserScript> script = std::make_shared<BrowserScript>();
  Ignore ignore;
  engine::DevToolsConnection connection{ignore};
  engine::EngineHost host;
  // Members are built in declaration order, and the channel is given the connection and the host,
  // so both are declared before it.
  engine::PageChannel channel{connection, host};
  engine::WindowRecord window;
  std::vector<std::string> asked;
};

// The payload is quoted into a JSON string, so it reaches the channel as text that must be parsed
// a second time.
std::string binding_call(int context, const std::string& payload) {
  return R"({"name":"__orvik_ipc","executionContextId":)" + std::to_string(context) +
         R"(,"payload":)" + json::quote(payload) + "}";
}

TEST(PageChannel, AnswersGoBackToTheCallingContextWithTheCallsId) {
  const std::string reply = "window.__orvik_ipc_reply&&window.__orvik_ipc_reply(";
  const struct {
    const char* what;
    int context;
    std::string payload;
    std::vector<std::string> asked;
    // The reply's arguments are the call's id, whether it succeeded, and the answer or the error
    // text; an id that is neither number nor text is sent back as null.
    std::string expression;  // after `reply`
  } cases[] = {
      {"host's page", 7, R"({"id":1,"cmd":"plugin:app|name"})", {"plugin:app|name main local"},
       R"(1,true,"answer to plugin:app|name"))"},
      {"local server's page", 8, R"({"id":2,"cmd":"plugin:app|name"})", {"plugin:app|name main remote"},
       R"(2,true,"answer to plugin:app|name"))"},
      {"context not announced", 9, R"({"id":3,"cmd":"plugin:app|name"})", {"plugin:app|name main remote"},
       R"(3,true,"answer to plugin:app|name"))"},
      {"text id", 7, R"({"id":"a-1","cmd":"x"})", {"x main local"}, R"("a-1",true,"answer to x"))"},
      {"id that is neither number nor text", 7, R"({"id":{"n":1},"cmd":"x"})", {"x main local"},
       R"(null,true,"answer to x"))"},
      {"refused", 7, R"({"id":4,"cmd":"refused"})", {"refused main local"},
       R"(4,false,"Command refused not allowed by ACL"))"},
      {"not answered", 7, R"({"id":5,"cmd":"unanswered"})", {"unanswered main local"},
       R"(5,false,"Command unanswered is not available in this host"))"},
      {"no command", 7, R"({"id":6})", {}, R"(6,false,"invalid message: expected an object with a text \"cmd\""))"},
      {"command not text", 7, R"({"id":6,"cmd":1})", {},
       R"(6,false,"invalid message: expected an object with a text \"cmd\""))"},
      {"not an object", 7, R"([1,2])", {}, R"(null,false,"invalid message: expected an object with a text \"cmd\""))"},
  };
  // A fresh channel for each case keeps the log of questions and the sent messages from carrying
  // over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Channel ch;
    EXPECT_EQ(ch.call(binding_call(c.context, c.payload)), reply + c.expression);
    EXPECT_EQ(ch.asked, c.asked);
  }
}

TEST(PageChannel, AMessageThatIsNotJsonIsAnsweredAsInvalidAndACallWithoutContextIsNot) {
  Channel ch;
  // A payload that is not JSON has no id to echo, so the reply carries null and the host is never
  // asked.
  const auto expression = ch.call(binding_call(7, "{\"id\":1,"));
  ASSERT_TRUE(expression.has_value());
  EXPECT_TRUE(expression->starts_with("window.__orvik_ipc_reply&&window.__orvik_ipc_reply(null,false,\"invalid message: "))
      << *expression;
  // Without executionContextId there is no context to answer into, so nothing is sent at all.
  EXPECT_EQ(ch.call(R"({"name":"__orvik_ipc","payload":"{\"id\":1,\"cmd\":\"x\"}"})"), std::nullopt);
  EXPECT_TRUE(ch.asked.empty());
}

}  // namespace
}  // namespace framewell_desktop::webhost::scripted
