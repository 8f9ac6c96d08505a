// The Chromium engine over a scripted browser: closed windows, messages however the pipe splits
// them, and the minimum size taken from the page's measurement. The browser process itself over
// the stand-in browser program.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "os/fs.hpp"
#include "os/path.hpp"
#include "scripted_browser.hpp"
#include "support/child.hpp"
#include "support/display.hpp"
#include "support/env_guard.hpp"
#include "support/temp_folder.hpp"
#include "webhost/engine/platform.hpp"

namespace framewell_desktop::webhost::scripted {
namespace {

// Long enough that the text lives outside the string object.
const std::string long_label = "a-window-whose-label-is-longer-than-any-short-string-buffer";

TEST(ChromiumEngine, AClosedWindowIsReportedOnceUntrackedAndForgotten) {
  const struct {
    const char* what;
    std::vector<std::string> messages;  // {target} and {session} stand for the closed window's
  } cases[] = {
      {"target destroyed", {R"({"method":"Target.targetDestroyed","params":{"targetId":"{target}"}})"}},
      {"detached", {R"({"method":"Target.detachedFromTarget","params":{"sessionId":"{session}","targetId":"{target}"}})"}},
      // What the browser sends when the user closes a window.
      {"detached, then destroyed",
       {R"({"method":"Inspector.detached","params":{"reason":"target_closed"},"sessionId":"{session}"})",
        R"({"method":"Target.detachedFromTarget","params":{"sessionId":"{session}","targetId":"{target}"}})",
        R"({"method":"Target.targetDestroyed","params":{"targetId":"{target}"}})"}},
  };
  for (const auto& c : cases) {
    for (const bool close_first : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (close_first ? ", first window" : ", second window"));
      ScriptedEngine e;
      ASSERT_TRUE(e.started);
      ASSERT_TRUE(e.open("main"));
      ASSERT_TRUE(e.open(long_label));
      const std::string label = close_first ? "main" : long_label;
      const std::string target = close_first ? "T1" : "T2";
      e.drain();
      e.log.events.clear();

      for (std::string m : c.messages) {
        for (auto at = m.find("{target}"); at != std::string::npos; at = m.find("{target}")) m.replace(at, 8, target);
        for (auto at = m.find("{session}"); at != std::string::npos; at = m.find("{session}"))
          m.replace(at, 9, "S-" + target);
        e.script->say(m);
      }
      e.drain();
      EXPECT_EQ(e.log.events, std::vector<std::string>{"closed " + label});
      EXPECT_EQ(e.decorator->untracked, std::vector<std::string>{label});

      // The window's session is forgotten: a request from it is not served any more.
      const std::size_t before = e.script->sent.size();
      e.script->say(R"({"method":"Fetch.requestPaused","params":{"requestId":"r1","request":{"url":"http://orvik.localhost/"}},"sessionId":"S-)" +
                    target + "\"}");
      e.drain();
      EXPECT_EQ(e.script->methods_sent(before), std::vector<std::string>{});

      // The other window lives on and closes in its turn.
      const std::string other = close_first ? long_label : "main";
      e.script->say(R"({"method":"Target.targetDestroyed","params":{"targetId":")" + std::string(close_first ? "T2" : "T1") +
                    "\"}}");
      e.drain();
      EXPECT_EQ(e.log.events, (std::vector<std::string>{"closed " + label, "closed " + other}));
    }
  }
}

// What the engine wrote after the window opened, and what it reported, for a stream handed over
// in the given pieces.
struct Outcome {
  std::vector<std::string> sent, events;
  bool operator==(const Outcome&) const = default;
};

Outcome feed(const std::vector<std::string>& pieces) {
  ScriptedEngine e;
  if (!e.started || !e.open("main")) return {};
  e.drain();
  e.log.events.clear();
  const std::size_t before = e.script->sent.size();
  for (const auto& p : pieces) e.script->pieces.push_back(p);
  e.drain();
  return {std::vector<std::string>(e.script->sent.begin() + static_cast<std::ptrdiff_t>(before), e.script->sent.end()),
          e.log.events};
}

TEST(ChromiumEngine, MessagesAreHandledAlikeHoweverThePipeSplitsThem) {
  const std::vector<std::string> messages = {
      R"({"id":999,"result":{}})",
      R"({"method":"Network.responseReceived","params":{"loaderId":"L1","type":"Document","frameId":"T1","response":{"status":200}},"sessionId":"S-T1"})",
      R"({"method":"Page.lifecycleEvent","params":{"name":"load","frameId":"T1","loaderId":"L1"},"sessionId":"S-T1"})",
      R"({"method":"Fetch.requestPaused","params":{"requestId":"r1","request":{"url":"http://orvik.localhost/app.js"}},"sessionId":"S-T1"})",
      R"({"method":"Fetch.requestPaused","params":{"requestId":"r2","request":{"url":"https://example.org/"}},"sessionId":"S-T1"})",
      R"({"method":"Target.targetDestroyed","params":{"targetId":"T1"}})",
  };
  std::string stream;
  for (const auto& m : messages) stream += m + '\0';

  // All in one read.
  const Outcome whole = feed({stream});
  EXPECT_EQ(whole.events, std::vector<std::string>{"closed main"});
  std::vector<std::string> methods;
  for (const auto& s : whole.sent) methods.push_back(json::parse(s)->string_at("method").value_or("?"));
  EXPECT_EQ(methods, (std::vector<std::string>{"Runtime.evaluate", "Fetch.fulfillRequest", "Fetch.continueRequest"}));

  // In two reads, split after every byte.
  for (std::size_t at = 1; at < stream.size(); ++at)
    ASSERT_EQ(feed({stream.substr(0, at), stream.substr(at)}), whole) << "split after byte " << at;

  // A byte a read.
  std::vector<std::string> bytes;
  for (const char c : stream) bytes.emplace_back(1, c);
  EXPECT_EQ(feed(bytes), whole);
}

TEST(ChromiumEngine, TheMinimumSizeComesFromThePagesMeasurementWhenItIsBelievable) {
  // The window is 1296 x 839: with an inner 1280 x 800 at ratio 1 its frame is 16 x 39, and the
  // minimum inner 980 x 660 becomes 996 x 699. A measurement out of bounds counts as none, and the
  // window's own inner size at ratio 1 stands in for it.
  using Size = std::pair<int, int>;
  const Size fallback{996, 699};
  const struct {
    const char* result;
    Size minimum;
  } cases[] = {
      {R"({"result":{"value":[1280,800,1]}})", {996, 699}},
      {R"({"result":{"value":[1280,800,2]}})", {1960, 1320}},  // no frame: the window is smaller than the page
      {R"({"result":{"value":[1200,780,1]}})", {1076, 719}},
      {R"({"result":{"value":[1280,800,16]}})", {15680, 10560}},
      {R"({"result":{"value":[2147483648,900,1]}})", fallback},
      {R"({"result":{"value":[1280,-2147483649,1]}})", fallback},
      {R"({"result":{"value":[1280,800,1e9]}})", fallback},
      {R"({"result":{"value":[1280,800,16.5]}})", fallback},
      {R"({"result":{"value":[1280,800,0]}})", fallback},
      {R"({"result":{"value":[1280,800,-1]}})", fallback},
      {R"({"result":{"value":[0,0,1]}})", fallback},
      {R"({"result":{"value":[65537,800,1]}})", fallback},
      {R"({"result":{"value":"1280x800"}})", fallback},
      {R"({})", fallback},
  };
  for (const auto& c : cases) {
    ScriptedEngine e;
    ASSERT_TRUE(e.started);
    e.script->results["Runtime.evaluate"] = c.result;
    ASSERT_TRUE(e.open("main")) << c.result;
    EXPECT_EQ(e.decorator->min_sizes["main"], c.minimum) << c.result;
  }
}

// Turns the engine's loop until it reports something or a minute has passed.
void turn_until_reported(engine::Engine& engine, const EventLog& log) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (log.events.empty() && std::chrono::steady_clock::now() < until) engine.do_message_loop_work();
}

TEST(ChromiumEngine, ABrowserThatNeverAnswersIsKilledAtTheLimitAndTheEndNamesItAndTheWait) {
  const auto started = std::chrono::steady_clock::now();
  ScriptedEngine e(true, 300);
  ASSERT_TRUE(e.started);
  turn_until_reported(*e.engine, e.log);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
  EXPECT_EQ(e.log.events, std::vector<std::string>{
                              "ended (unexpected): the browser /stand-in/browser did not answer within 300 ms of its start"});
  EXPECT_EQ(e.script->kills, 1);
  // Nothing was asked of it beyond the start's commands: a browser that does not read would not
  // take a request to close either.
  EXPECT_EQ(e.script->methods_sent(),
            (std::vector<std::string>{"Browser.getVersion", "Browser.grantPermissions", "Target.setDiscoverTargets"}));
  e.engine->shutdown();
  EXPECT_EQ(e.log.events.size(), 1u);
}

TEST(ChromiumEngine, TheLimitIsOnTheFirstAnswerOnly) {
  // An answer that is waiting when the engine first looks counts, however late that look comes.
  ScriptedEngine e(true, 50);
  ASSERT_TRUE(e.started);
  e.script->say(R"({"id":1,"result":{}})");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  e.engine->do_message_loop_work();
  EXPECT_EQ(e.log.events, std::vector<std::string>{"ready"});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (int i = 0; i < 5; ++i) e.engine->do_message_loop_work();
  EXPECT_EQ(e.log.events, std::vector<std::string>{"ready"});
  EXPECT_EQ(e.script->kills, 0);
}

TEST(ChromiumEngine, ALostWindowSystemEndsTheBrowserAsAFailure) {
  const std::string reason = "lost the connection to the X display \":5\"";
  for (const bool browser_first : {false, true}) {
    // The browser loses the display too and ends; its pipe's end may be read before the loss shows
    // on the host's own connection, and the loss is still what is reported.
    SCOPED_TRACE(browser_first ? "the browser's end read first" : "the loss seen first");
    ScriptedEngine e;
    ASSERT_TRUE(e.started);
    ASSERT_TRUE(e.open("main"));
    e.drain();
    e.log.events.clear();
    const std::size_t before = e.script->sent.size();
    e.decorator->lost = reason;
    e.script->closed = browser_first;
    turn_until_reported(*e.engine, e.log);
    EXPECT_EQ(e.log.events, std::vector<std::string>{"failed: " + reason});
    // A browser still running is asked to close.
    EXPECT_EQ(e.script->methods_sent(before),
              browser_first ? std::vector<std::string>{} : std::vector<std::string>{"Browser.close"});
    EXPECT_EQ(e.decorator->untracked, std::vector<std::string>{"main"});
    for (int i = 0; i < 3; ++i) e.engine->do_message_loop_work();
    e.engine->shutdown();
    EXPECT_EQ(e.log.events.size(), 1u);
  }
}

TEST(ChromiumEngine, AStandInBrowserThatNeverAnswersIsEndedAtTheLimit) {
  ASSERT_TRUE(test_support::ensure_test_display());
  test_support::EnvGuard mode{"FAKE_BROWSER_MODE", "mute"};
  const os::Path program = os::path_join(*os::current_exe_dir().value(), "fake_browser" + std::string(os::exe_suffix));
  test_support::EnvGuard browser{std::string(engine::browser_override_variable), os::to_utf8_lossy(program).c_str()};
  test_support::TempFolder profile;
  std::int64_t pid = 0;
  engine::EnginePlatform platform = engine::native_engine_platform();
  platform.launch_browser = [&pid](const os::Path& p, const std::vector<std::string>& arguments, bool with_pipe) {
    auto launched = engine::launch_browser(p, arguments, with_pipe);
    if (launched && with_pipe) pid = (*launched)->pid();
    return launched;
  };
  GeneratedContext context;
  EventLog log;
  auto e = engine::make_chromium_engine(context, {}, profile.path(), std::move(platform), 1000);
  ASSERT_TRUE(e->start(log).has_value());
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(test_support::process_exists(pid));
  turn_until_reported(*e, log);
  EXPECT_EQ(log.events, std::vector<std::string>{"ended (unexpected): the browser " + os::to_utf8_lossy(program) +
                                                 " did not answer within 1 s of its start"});
  EXPECT_FALSE(test_support::process_exists(pid));
}

TEST(BrowserProcess, AMissingProgramIsAnErrorThatNamesIt) {
  test_support::TempFolder folder;
  const os::Path missing = folder.path("no-such-browser" + std::string(os::exe_suffix));
  for (const bool with_pipe : {true, false}) {
    auto browser = engine::launch_browser(missing, {"--no-sandbox"}, with_pipe);
    ASSERT_FALSE(browser.has_value());
    EXPECT_TRUE(browser.error().starts_with("cannot start the browser " + os::to_utf8_lossy(missing) + ": ")) << browser.error();
    EXPECT_TRUE(browser.error().ends_with(" (os error 2)")) << browser.error();
  }
}

TEST(BrowserProcess, AnswersComeBackAndTheBrowsersEndClosesThePipe) {
  test_support::EnvGuard mode{"FAKE_BROWSER_MODE", std::nullopt};  // answers every command
  const os::Path program = os::path_join(*os::current_exe_dir().value(), "fake_browser" + std::string(os::exe_suffix));
  auto launched = engine::launch_browser(program, {"--remote-debugging-pipe"}, true);
  ASSERT_TRUE(launched) << launched.error();
  engine::BrowserProcess& browser = **launched;
  EXPECT_GT(browser.pid(), 0);

  ASSERT_TRUE(browser.send(std::string(R"({"id":7,"method":"Browser.close"})") + '\0'));
  std::string received;
  auto read = engine::BrowserProcess::Read::Nothing;
  for (int i = 0; i < 600 && read != engine::BrowserProcess::Read::Closed; ++i) read = browser.receive(received, 100);
  // The stand-in ends after its answer; no copy of its ends stays here to hold the pipe open.
  EXPECT_EQ(read, engine::BrowserProcess::Read::Closed);
  EXPECT_EQ(received, std::string(R"({"id":7,"result":{}})") + '\0');
  EXPECT_TRUE(browser.wait_exit(60000));

  browser.close_pipe();
  EXPECT_EQ(browser.send("x").error(), "the browser's pipe is closed");
  EXPECT_EQ(browser.receive(received, 0), engine::BrowserProcess::Read::Closed);
}

}  // namespace
}  // namespace framewell_desktop::webhost::scripted
