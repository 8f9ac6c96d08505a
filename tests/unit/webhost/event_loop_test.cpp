// Run events against a fake engine: delivery order, the setup step, the loop's end and shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "fake_engine.hpp"

namespace framewell_desktop::webhost {
namespace {

using fake::FakeEngine;

// An asset provider with no files that only writes "asset_prepare" into the harness log, so a test
// can see where asset preparation falls between "engine start" and "setup begin".
class Assets : public AssetProvider {
 public:
  explicit Assets(std::vector<std::string>& log) : log_(log) {}
  // The method is const yet still appends, because it writes through a reference to a log owned by
  // the Harness; that log must outlive this provider.
  void asset_prepare() const override { log_.push_back("asset_prepare"); }
  // Every lookup misses, and the entry and hash lists are empty, so these tests never depend on
  // embedded files.
  std::optional<std::vector<std::uint8_t>> asset_lookup(std::string_view) const override { return std::nullopt; }
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> asset_entries() const override { return {}; }
  std::vector<CspHashEntry> asset_csp_hashes(std::string_view) const override { return {}; }

 private:
  std::vector<std::string>& log_;
};

// One application over a fake engine, with a log that the engine, setup and handler share.
struct Harness {
  // Shared by reference with Assets, FakeEngine and the setup lambda, which captures this; a
  // Harness must therefore stay where it was built, since a copy or move would leave those
  // references pointing at the old object.
  std::vector<std::string> log;
  // Kept here rather than in the engine so that pumps and opened windows can still be read after
  // run has discarded the engine.
  fake::FakeRecord engine;
  // Held as optional so the App can be built inside the constructor; run moves it out, so each
  // Harness runs once.
  std::optional<App> app;

  // setup receives the App and this log; configure receives the FakeEngine before it is handed to
  // the build, so on_pump and on_open are already set when the engine starts.
  explicit Harness(std::function<std::expected<void, std::string>(App&, std::vector<std::string>&)> setup = {},
                   std::function<void(FakeEngine&)> configure = {}) {
    AppBuilder builder = new_app_builder();
    // With no setup function, no hook is installed at all.
    if (setup)
      set_setup_hook(builder, [this, setup](App& a) { return setup(a, log); });
    GeneratedContext context;
    context.assets = std::make_shared<Assets>(log);
    // The engine factory makes a FakeEngine over the harness log and record, applies configure,
    // and returns it as the application's engine.
    auto built = build_app_with(std::move(builder), std::move(context), [&](AppCore&) {
      auto fake = std::make_unique<FakeEngine>(log, engine);
      if (configure) configure(*fake);
      return std::expected<std::unique_ptr<engine::Engine>, FrameworkError>(std::move(fake));
    });
    EXPECT_TRUE(built.has_value());
    app.emplace(std::move(*built));
  }

  // Runs the loop, logging every event but the idle ones.
  void run() {
    // MainEventsCleared arrives on every idle turn, so it is left out to keep the expected lists
    // short.
    run_app(std::move(*app), [this](const AppHandle&, AppRunEvent e) {
      if (e.kind != RunEventKind::MainEventsCleared) log.push_back("handler " + fake::event_name(e));
    });
  }
};

// The request that tests copy and then relabel or point at another URL.
WindowRequest main_window() {
  WindowRequest r;
  r.label = "main";
  r.url = "http://127.0.0.1:3000/";
  return r;
}

// The window is closed from inside open_window, before setup returns, yet its Window event is
// delivered only after "setup end" and after Ready.
TEST(EventLoop, EventsRaisedDuringSetupAreDeliveredAfterItAndExitFollowsShutdown) {
  Harness h(
      [](App& app, std::vector<std::string>& log) -> std::expected<void, std::string> {
        log.push_back("setup begin");
        auto w = create_webview_window(clone_app_handle(app), main_window());
        if (!w) return std::unexpected(describe_framework_error(w.error()));
        log.push_back("setup end");
        return {};
      },
      [](FakeEngine& e) {
        // Ready comes only on the second pump, so the first pump does nothing.
        e.on_pump = [](engine::EngineListener& l, int pump) {
          if (pump == 2) l.engine_ready();
        };
        // The window closes at once, while the setup step is still running.
        e.on_open = [](engine::EngineListener& l, const engine::WindowSpec& s) { l.engine_window_closed(s.label); };
      });
  h.run();
  // Closing the only window asks for exit; the engine is shut down between ExitRequested and Exit.
  const std::vector<std::string> expected = {
      "engine start",   "asset_prepare",         "setup begin",   "open main",           "setup end",
      "handler Ready",  "handler Window main",   "handler ExitRequested", "engine shutdown", "handler Exit"};
  EXPECT_EQ(h.log, expected);
}

// Ready at pump 1 and the engine's end at pump 5 give five "pump" entries, each followed by that
// turn's MainEventsCleared; ExitRequested precedes the fifth MainEventsCleared, and Exit comes
// last.
TEST(EventLoop, EveryIdleTurnPumpsOnceThenDeliversMainEventsCleared) {
  std::vector<std::string> order;
  Harness h({}, [&](FakeEngine& e) {
    e.on_pump = [&](engine::EngineListener& l, int pump) {
      order.push_back("pump");
      if (pump == 1) l.engine_ready();
      if (pump == 5) l.engine_ended("gone", true);
    };
  });
  run_app(std::move(*h.app), [&](const AppHandle&, AppRunEvent e) { order.push_back(fake::event_name(e)); });
  // Ready is raised inside the pump with no delivery in progress, so it arrives at once.
  const std::vector<std::string> expected = {
      "pump", "Ready", "MainEventsCleared", "pump", "MainEventsCleared", "pump", "MainEventsCleared",
      "pump", "MainEventsCleared", "pump", "ExitRequested", "MainEventsCleared", "Exit"};
  EXPECT_EQ(order, expected);
}

// Ready is reported at pumps 1, 2 and 3, but both the setup count and the handler's Ready events
// must stay at one.
TEST(EventLoop, SetupRunsOnceEvenWhenReadyIsReportedAgain) {
  int setups = 0;
  Harness h(
      [&](App&, std::vector<std::string>&) -> std::expected<void, std::string> {
        ++setups;
        return {};
      },
      [](FakeEngine& e) {
        e.on_pump = [](engine::EngineListener& l, int pump) {
          if (pump <= 3) l.engine_ready();
          if (pump == 4) l.engine_ended("done", true);
        };
      });
  h.run();
  EXPECT_EQ(setups, 1);
  EXPECT_EQ(std::count(h.log.begin(), h.log.end(), "handler Ready"), 1);
}

// A setup step that opens two windows, "a" and "b".
std::expected<void, std::string> open_windows_a_and_b(App& app, std::vector<std::string>&) {
  for (const char* label : {"a", "b"}) {
    WindowRequest r = main_window();
    r.label = label;
    if (!create_webview_window(clone_app_handle(app), r)) return std::unexpected(std::string("open failed"));
  }
  return {};
}

// Windows a and b are still open when the engine ends at pump 3; each gets a Window event in
// opening order, and the reason "crashed" must reach stderr.
TEST(EventLoop, EngineEndingWithOpenWindowsClosesThemAndEndsTheLoop) {
  Harness h(
      open_windows_a_and_b,
      [](FakeEngine& e) {
        e.on_pump = [](engine::EngineListener& l, int pump) {
          if (pump == 1) l.engine_ready();
          if (pump == 3) l.engine_ended("crashed", false);
        };
      });
  ::testing::internal::CaptureStderr();
  h.run();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("crashed"), std::string::npos);
  // Taking the last five entries needs the log to hold at least five, which the expected events
  // guarantee when the run behaves.
  const std::vector<std::string> tail(h.log.end() - 5, h.log.end());
  const std::vector<std::string> expected = {"handler Window a", "handler Window b", "handler ExitRequested",
                                             "engine shutdown", "handler Exit"};
  EXPECT_EQ(tail, expected);
}

// Closing "b" at pump 3 gives only its Window event; exit is requested after "a" closes at pump 6,
// and at least six pumps prove the loop kept turning in between.
TEST(EventLoop, OnlyTheLastWindowToCloseRequestsExit) {
  Harness h(
      open_windows_a_and_b,
      [](FakeEngine& e) {
        e.on_pump = [](engine::EngineListener& l, int pump) {
          if (pump == 1) l.engine_ready();
          if (pump == 3) l.engine_window_closed("b");
          if (pump == 6) l.engine_window_closed("a");
        };
      });
  h.run();
  const std::vector<std::string> tail(h.log.end() - 5, h.log.end());
  const std::vector<std::string> expected = {"handler Window b", "handler Window a", "handler ExitRequested",
                                             "engine shutdown", "handler Exit"};
  EXPECT_EQ(tail, expected);
  EXPECT_GE(h.engine.pumps, 6);
}

// Only the first request reaches the engine: a repeated label and the bad URLs are refused with
// their error text and never passed to open_window.
TEST(EventLoop, WindowRequestsAreCheckedBeforeTheEngineSeesThem) {
  std::vector<std::string> errors;
  Harness h(
      [&](App& app, std::vector<std::string>&) -> std::expected<void, std::string> {
        const AppHandle handle = clone_app_handle(app);
        WindowRequest first = main_window();
        first.title = "T";
        // Only the scripts' texts reach the engine's spec, in the order given.
        first.init_scripts = {{"a()", true}, {"b()", true}};
        first.inner_width = 1440;
        first.inner_height = 900;
        first.min_inner_width = 960;
        first.min_inner_height = 600;
        if (!create_webview_window(handle, first)) return std::unexpected(std::string("first window refused"));
        for (auto [label, url] : {std::pair{"main", "http://127.0.0.1:3000/"}, std::pair{"x", "no scheme"},
                                  std::pair{"y", ""}, std::pair{"z", "1http://a/"}}) {
          WindowRequest r = main_window();
          r.label = label;
          r.url = url;
          auto w = create_webview_window(handle, r);
          errors.push_back(w ? "opened" : describe_framework_error(w.error()));
        }
        return {};
      },
      [&](FakeEngine& e) {
        e.on_pump = [](engine::EngineListener& l, int pump) {
          if (pump == 1) l.engine_ready();
          if (pump == 2) l.engine_ended("done", true);
        };
      });
  h.run();
  const std::vector<std::string> expected = {"a window with label `main` already exists", "invalid url: no scheme",
                                             "invalid url: ", "invalid url: 1http://a/"};
  EXPECT_EQ(errors, expected);
  // Asserted, not expected, so opened[0] is never read from an empty list.
  ASSERT_EQ(h.engine.opened.size(), 1u);
  const auto& spec = h.engine.opened[0];
  EXPECT_EQ(spec.init_scripts, (std::vector<std::string>{"a()", "b()"}));
  EXPECT_EQ(spec.inner_width, 1440);
  EXPECT_EQ(spec.min_inner_height, 600);
  EXPECT_EQ(spec.title, "T");
}

// The death test runs in a child process; a failing setup must end it with code 101 and print its
// text.
TEST(EventLoopDeathTest, FailedSetupIsFatalWithItsText) {
  EXPECT_EXIT(
      {
        Harness h([](App&, std::vector<std::string>&) -> std::expected<void, std::string> {
          return std::unexpected(std::string("setup went wrong"));
        },
                  [](FakeEngine& e) {
                    // Ready is raised on every pump, so setup runs as soon as the loop starts.
                    e.on_pump = [](engine::EngineListener& l, int) { l.engine_ready(); };
                  });
        h.run();
      },
      ::testing::ExitedWithCode(101), "setup went wrong");
}

// The engine ends on the first pump, before Ready; the exit text pairs "ended before it was ready:
// " with the engine's reason.
TEST(EventLoopDeathTest, EngineEndingBeforeReadyIsFatal) {
  EXPECT_EXIT(
      {
        Harness h({}, [](FakeEngine& e) {
          e.on_pump = [](engine::EngineListener& l, int) { l.engine_ended("browser crashed", false); };
        });
        h.run();
      },
      ::testing::ExitedWithCode(101), "ended before it was ready: browser crashed");
}

// The handler prints to stderr because only stderr output can be matched by EXPECT_EXIT; the
// trailing $ requires the failure's reason to be the last line, after the handler's Exit.
TEST(EventLoopDeathTest, AnEngineFailureEndsTheLoopInOrderThenExitsWith101AndTheReason) {
  // The handler's Exit work (ending the sidecars) runs before the failure ends the process.
  EXPECT_EXIT(
      {
        Harness h(open_windows_a_and_b, [](FakeEngine& e) {
          e.on_pump = [](engine::EngineListener& l, int pump) {
            if (pump == 1) l.engine_ready();
            if (pump == 3) l.engine_failed("the display went away");
          };
        });
        run_app(std::move(*h.app), [](const AppHandle&, AppRunEvent e) {
          if (e.kind != RunEventKind::MainEventsCleared) std::fprintf(stderr, "handler %s\n", fake::event_name(e).c_str());
        });
      },
      ::testing::ExitedWithCode(101),
      "handler Ready\nhandler Window a\nhandler Window b\nhandler ExitRequested\nhandler Exit\nthe display went away\n$");
}

// The failure comes before Ready, and the trailing $ requires "no display" to be the last text
// written, so nothing from setup may follow it.
TEST(EventLoopDeathTest, AnEngineFailureBeforeReadyIsFatalAtOnce) {
  EXPECT_EXIT(
      {
        Harness h([](App&, std::vector<std::string>&) -> std::expected<void, std::string> {
          std::fprintf(stderr, "setup ran\n");
          return {};
        },
                  [](FakeEngine& e) {
                    e.on_pump = [](engine::EngineListener& l, int) { l.engine_failed("no display"); };
                  });
        h.run();
      },
      ::testing::ExitedWithCode(101), "no display\n$");
}

// When the factory returns an error, build_app_with fails, and the error reads "failed to start
// the browser engine: " followed by the factory's text.
TEST(EventLoop, EngineThatFailsToStartIsABuildError) {
  auto built = build_app_with(new_app_builder(), GeneratedContext{}, [](AppCore&) {
    return std::expected<std::unique_ptr<engine::Engine>, FrameworkError>(
        std::unexpected(FrameworkError{FrameworkError::Kind::EngineStart, "no browser"}));
  });
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(describe_framework_error(built.error()), "failed to start the browser engine: no browser");
}

}  // namespace
}  // namespace framewell_desktop::webhost
