// A session's request to quit (SIGTERM, SIGINT, SIGHUP) while the loop runs ends it as the close
// of the last window does: exit requested, the engine shut down, then Exit to the handler.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>

#include <string>
#include <vector>

#include "os/signals.hpp"
#include "unit/webhost/fake_engine.hpp"

namespace framewell_desktop::webhost {
namespace {

// The signals end the test program again as they normally would once a test is over.
class QuitRequest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::signal(signal, SIG_DFL);
    (void)os::take_quit_request();
  }
};

TEST_F(QuitRequest, EachSignalEndsTheLoopInTheOrdinaryWay) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    std::vector<std::string> log;
    fake::FakeRecord record;
    AppBuilder builder = new_app_builder();
    set_setup_hook(builder, [&log](App& app) -> std::expected<void, std::string> {
      WindowRequest request;
      request.label = "main";
      request.url = "http://127.0.0.1:3000/";
      if (auto w = create_webview_window(clone_app_handle(app), request); !w)
        return std::unexpected(describe_framework_error(w.error()));
      return {};
    });
    auto built = build_app_with(std::move(builder), GeneratedContext{}, [&](AppCore&) {
      auto engine = std::make_unique<fake::FakeEngine>(log, record);
      engine->on_pump = [signal](engine::EngineListener& listener, int pump) {
        if (pump == 1) listener.engine_ready();
        // The window is open and the loop idles when the session asks the program to quit.
        if (pump == 3) ::raise(signal);
        // Should the request go unnoticed, the window's close ends the loop, after a failure.
        if (pump == 1000) {
          ADD_FAILURE() << "the loop went on after the request";
          listener.engine_window_closed("main");
        }
      };
      return std::expected<std::unique_ptr<engine::Engine>, FrameworkError>(std::move(engine));
    });
    ASSERT_TRUE(built);
    run_app(std::move(*built), [&log](const AppHandle&, AppRunEvent e) {
      if (e.kind == RunEventKind::ExitRequested || e.kind == RunEventKind::Exit)
        log.push_back("handler " + fake::event_name(e));
    });
    EXPECT_EQ(log, (std::vector<std::string>{"engine start", "open main", "handler ExitRequested", "engine shutdown",
                                             "handler Exit"}));
    EXPECT_LT(record.pumps, 10);
    EXPECT_FALSE(os::take_quit_request()) << "the loop left the request for someone else";
  }
}

TEST_F(QuitRequest, RequestsBeforeTheyAreTakenCountAsOne) {
  ASSERT_TRUE(os::watch_quit_requests());
  (void)os::take_quit_request();
  ::raise(SIGTERM);
  ::raise(SIGHUP);
  EXPECT_TRUE(os::take_quit_request());
  EXPECT_FALSE(os::take_quit_request());
}

}  // namespace
}  // namespace framewell_desktop::webhost
