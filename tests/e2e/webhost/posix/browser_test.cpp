// The window host over a real Chromium under Xvfb: user agent, load scripts, window geometry,
// title and icon on X11, the host's own origin and channel, and the end of the loop.
#include <algorithm>

#include "app/generated_context.hpp"
#include "app/shell.hpp"
#include "browser_fixture.hpp"
#include "x11_query.hpp"
#include "webhost/app.hpp"

namespace framewell_desktop::browser_test {
namespace {

using namespace webhost;

::testing::Environment* const x_server = ::testing::AddGlobalTestEnvironment(new XServer);

// Counts the reports that contain `needle` anywhere, not only as a whole parameter: with reports
// {"run=/ok&n=1&ua=X", "page=missing"}, the needle "run=/ok" gives 1 and "ua=X" also gives 1.
int count_matching(const std::vector<std::string>& reports, const std::string& needle) {
  return static_cast<int>(std::count_if(reports.begin(), reports.end(),
                                        [&](const std::string& r) { return r.find(needle) != std::string::npos; }));
}

// Every test here builds its app the same way, with the shell's engine switches and a setup hook
// that the test supplies to open its windows.
AppBuilder shell_builder(SetupHook setup) {
  AppBuilder builder = new_app_builder();
  add_engine_switch_group(builder, app::engine_switches());
  set_setup_hook(builder, std::move(setup));
  return builder;
}

// Runs the loop while `drive` runs on a second thread; the log holds every event but idle turns.
struct RunResult {
  // Event names in the order the loop delivered them, with one "Window <label>" entry per window
  // event.
  std::vector<std::string> events;
  // Set only when Exit is handled; it stays true if Exit never arrives, so a missing Exit also
  // fails the check that the engine was down.
  bool debug_port_open_at_exit = true;
};
// The driver thread starts before `run_app` takes over this thread, and is joined only after the
// loop has returned. In these tests the drivers end the loop by closing every page through the
// debugging endpoint.
RunResult run_with(App app, int debug_port, const std::function<void()>& drive) {
  RunResult result;
  std::thread driver(drive);
  run_app(std::move(app), [&](const AppHandle&, AppRunEvent e) {
    switch (e.kind) {
      case RunEventKind::MainEventsCleared: return;
      case RunEventKind::Ready: result.events.push_back("Ready"); break;
      case RunEventKind::ExitRequested: result.events.push_back("ExitRequested"); break;
      case RunEventKind::WindowEvent: result.events.push_back("Window " + e.window_label); break;
      case RunEventKind::Exit:
        result.events.push_back("Exit");
        // Checks whether the engine's debugging port still accepts connections at the moment Exit
        // is handled.
        result.debug_port_open_at_exit = port_accepts(debug_port);
        break;
    }
  });
  driver.join();
  return result;
}

class Browser : public BrowserTest {};

// The reported counts follow from the script: /ok runs it twice (n=1 then reloads, n=2 then goes
// on to /missing). The 404 page gets no load script and reports by itself, then /done runs it a
// third time, so the shell's user agent appears in three reports.
TEST_F(Browser, ScriptsRunAfterEach2xxLoadWithTheShellsUserAgentAndClosingEndsTheLoop) {
  // The script reports each run, reloads once, then goes to a 404 page, which moves on to /done.
  const std::string script =
      "(async()=>{const n=(+sessionStorage.n||0)+1;sessionStorage.n=n;"
      "await fetch('/report?run='+location.pathname+'&n='+n+'&ua='+encodeURIComponent(navigator.userAgent));"
      "if(location.pathname==='/ok'&&n===1)location.reload();"
      "else if(location.pathname==='/ok')location.href='/missing';})()";
  PageServer server({{"/ok", {200, "<title>ok</title>ok"}},
                     {"/missing", {404, "<script>fetch('/report?page=missing').then(()=>location.href='/done')</script>"}},
                     {"/done", {200, "<title>done</title>done"}}});
  auto built = build_app(shell_builder([&](App& app) -> std::expected<void, std::string> {
                           WindowRequest w;
                           w.label = "main";
                           w.url = server.url("/ok");
                           w.title = "Scripts";
                           // The reporting script is the second of the two load scripts.
                           w.init_scripts = {{"window.__first=1", true}, {script, true}};
                           auto made = create_webview_window(clone_app_handle(app), w);
                           if (!made) return std::unexpected(describe_framework_error(made.error()));
                           return {};
                         }),
                         app::generated_context());
  ASSERT_TRUE(built.has_value()) << describe_framework_error(built.error());

  std::string version;
  const auto result = run_with(std::move(*built), debug_port_, [&] {
    // The wait's result is ignored: if /done never reports, the count checks below fail instead.
    server.wait_for([](const auto& r) { return count_matching(r, "run=/done") >= 1; }, 10s);
    // The version is read before the pages are closed, because closing them ends the loop and
    // takes the endpoint down with it.
    version = http_get(debug_port_, "/json/version").value_or("");
    close_all_pages();
  });

  const auto reports = server.reports();
  EXPECT_EQ(count_matching(reports, "run=/ok"), 2) << ::testing::PrintToString(reports);
  EXPECT_EQ(count_matching(reports, "page=missing"), 1);
  EXPECT_EQ(count_matching(reports, "run=/missing"), 0);
  EXPECT_EQ(count_matching(reports, "run=/done"), 1);
  const std::string ua = "ua=" + std::string(app::shell_user_agent);
  // Three reports carry the user agent: two from /ok and one from /done.
  EXPECT_EQ(count_matching(reports, ua), 3);
  // The browser's own version answer also names the shell's user agent, not only what the page's
  // navigator reports.
  EXPECT_NE(version.find(std::string(app::shell_user_agent)), std::string::npos) << version;

  // A single window event for "main", and closing the pages leads to ExitRequested and then Exit.
  const std::vector<std::string> expected = {"Ready", "Window main", "ExitRequested", "Exit"};
  EXPECT_EQ(result.events, expected);
  EXPECT_FALSE(result.debug_port_open_at_exit) << "the engine was still up when Exit was handled";
  // The engine log lands under the cache folder that the fixture points XDG_CACHE_HOME at, in a
  // folder named after the app identifier.
  EXPECT_TRUE(std::filesystem::exists(home_ + "/cache/" + std::string(app::app_identifier) + "/cef/cef.log"));
}

TEST_F(Browser, SizeMinimumTitleAndIconHoldOnTheNativeWindow) {
  PageServer server({{"/page",
                      {200,
                       "<title>page title</title><script>addEventListener('load',()=>setTimeout(async()=>{"
                       "document.title='changed by page';await new Promise(r=>setTimeout(r,500));"
                       "await fetch('/report?size='+innerWidth+'x'+innerHeight);},200))</script>"}}});
  static std::vector<std::uint8_t> pixels(32 * 32 * 4);
  // 32×32×4 = 4096 bytes, each set to its index modulo 256, so the first pixel is the bytes 0, 1,
  // 2, 3.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i);
  GeneratedContext context = app::generated_context();
  context.default_window_icon = IconImage{pixels, 32, 32};
  const std::string title = "Orvik Video Editor 0.1.1";
  auto built = build_app(shell_builder([&](App& app) -> std::expected<void, std::string> {
                           WindowRequest w;
                           w.label = "main";
                           w.url = server.url("/page");
                           w.title = title;
                           // The page reports innerWidth x innerHeight, so the expected report is
                           // "size=1440x900".
                           w.inner_width = 1440;
                           w.inner_height = 900;
                           w.min_inner_width = 960;
                           w.min_inner_height = 600;
                           auto made = create_webview_window(clone_app_handle(app), w);
                           if (!made) return std::unexpected(describe_framework_error(made.error()));
                           return {};
                         }),
                         std::move(context));
  ASSERT_TRUE(built.has_value()) << describe_framework_error(built.error());

  std::optional<XWindowFacts> facts;
  std::string windows_seen;
  run_with(std::move(*built), debug_port_, [&] {
    // Waits with the default 30 s limit; the size check below reports a failure if nothing
    // arrives.
    server.wait_for([](const auto& r) { return count_matching(r, "size=") >= 1; });
    // The browser rewrites its title and icon after the page's change; give the host a moment.
    for (int i = 0; i < 50 && !facts; ++i) {
      std::this_thread::sleep_for(100ms);
      facts = find_window_titled(title);
    }
    // Only when no window matched: the list of windows seen goes into the failure message.
    if (!facts) windows_seen = describe_top_level_windows();
    close_all_pages();
  });
  EXPECT_EQ(count_matching(server.reports(), "size=1440x900"), 1) << ::testing::PrintToString(server.reports());
  ASSERT_TRUE(facts.has_value()) << "no window carries the title: " << windows_seen;
  EXPECT_EQ(facts->name, title);
  EXPECT_EQ(facts->min_width, 960);
  EXPECT_EQ(facts->min_height, 600);
  // Three values are read from the icon: width, height and the first pixel.
  ASSERT_EQ(facts->icon_head.size(), 3u);
  EXPECT_EQ(facts->icon_head[0], 32u);
  EXPECT_EQ(facts->icon_head[1], 32u);
  // The first pixel: RGBA 0,1,2,3 becomes ARGB 0x03000102.
  EXPECT_EQ(facts->icon_head[2], 0x03000102u);
}

}  // namespace
}  // namespace framewell_desktop::browser_test

namespace framewell_desktop::browser_test {
namespace {

// Serves only the channel page, and only under the key "/index.html". Other keys get nullopt, and
// the test expects the page's fetch of /nothing.js to come back as 404.
class PageAssets : public AssetProvider {
 public:
  explicit PageAssets(std::string page) : page_(std::move(page)) {}
  void asset_prepare() const override {}
  std::optional<std::vector<std::uint8_t>> asset_lookup(std::string_view key) const override {
    if (key != "/index.html") return std::nullopt;
    return std::vector<std::uint8_t>(page_.begin(), page_.end());
  }
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> asset_entries() const override { return {}; }
  std::vector<CspHashEntry> asset_csp_hashes(std::string_view) const override { return {}; }

 private:
  std::string page_;
};

// Calls the channel with good and bad messages; each answer is reported to the test's server.
std::string channel_page(const std::string& report, const std::string& next) {
  // Sends seven calls: five well-formed ones, one unparsable string and one whose cmd is a number.
  // Each report carries the page's host and its query. After the seventh answer, a page with no
  // query moves on to `next`, so only the window without a query navigates away.
  return "<!doctype html><script>\n"
         "const R='" + report + "';let answers=0;\n"
         "const send=(t)=>fetch(R+t+'&at='+location.host+'&q='+encodeURIComponent(location.search),{mode:'no-cors'});\n"
         "window.__orvik_ipc_reply=(id,ok,v)=>{answers++;send('id='+id+'&ok='+ok+'&v='+encodeURIComponent(JSON.stringify(v)))"
         ".then(()=>{if(answers===7&&!location.search&&'" + next + "')location.href='" + next + "';});};\n"
         "const call=(m)=>__orvik_ipc(typeof m==='string'?m:JSON.stringify(m));\n"
         "call({id:1,cmd:'plugin:app|name'});call({id:2,cmd:'plugin:app|version'});\n"
         "call({id:3,cmd:'plugin:app|identifier'});call({id:4,cmd:'plugin:window|title'});\n"
         "call({id:5,cmd:'mycommand'});call('{{garbage');call({id:7,cmd:42});\n"
         "fetch('/nothing.js').then(r=>send('missing='+r.status));\n"
         "</script>";
}

class Channel : public BrowserTest {};

TEST_F(Channel, OnlyTheHostsOwnPagesInWindowMainMayCallAndGarbageGetsAnError) {
  PageServer server({});
  // The pages append their "id=...&ok=..." parameters directly after this prefix.
  const std::string report = server.url("/report?");
  // Served from a second server on its own port, so once the main window navigates here it is no
  // longer on the host's own origin. It makes one call, with id 11.
  const std::string remote_page =
      "<script>window.__orvik_ipc_reply=(id,ok,v)=>fetch('/report?id='+id+'&ok='+ok+'&v='+"
      "encodeURIComponent(JSON.stringify(v))+'&at='+location.host);"
      "__orvik_ipc(JSON.stringify({id:11,cmd:'plugin:app|name'}));</script>";
  PageServer remote({{"/remote", {200, remote_page}}});
  GeneratedContext context = app::generated_context();
  const std::string name = context.package_info.name;
  context.assets = std::make_shared<PageAssets>(channel_page(report, remote.url("/remote")));
  auto built = build_app(shell_builder([&](App& app) -> std::expected<void, std::string> {
                           // The query "?other" is what separates the second window's reports from
                           // main's, through the q parameter.
                           for (auto [label, url] : {std::pair{"main", "http://orvik.localhost/"},
                                                     std::pair{"other", "http://orvik.localhost/index.html?other"}}) {
                             WindowRequest w;
                             w.label = label;
                             w.url = url;
                             w.title = label;
                             auto made = create_webview_window(clone_app_handle(app), w);
                             if (!made) return std::unexpected(describe_framework_error(made.error()));
                           }
                           return {};
                         }),
                         std::move(context));
  ASSERT_TRUE(built.has_value()) << describe_framework_error(built.error());
  run_with(std::move(*built), debug_port_, [&] {
    // The remote page is only reached after main has received all seven answers, so this wait also
    // covers main's answers.
    remote.wait_for([](const auto& r) { return count_matching(r, "id=11") >= 1; });
    // Each window's page reports seven answers and one missing file: wait for all sixteen, since
    // the two pages run side by side and either may be the slower one.
    server.wait_for([](const auto& r) { return r.size() >= 16; });
    close_all_pages();
  });

  const auto reports = server.reports();
  // The answer to call `id` in the window whose page address has the query `query`.
  auto answer = [&](const std::string& id, const std::string& query) {
    for (const auto& r : reports)
      if (r.starts_with("id=" + id + "&") && r.ends_with("&q=" + query)) return r.substr(0, r.find("&at="));
    return std::string("(none)");
  };
  const std::pair<std::string, std::string> from_main[] = {
      {"1", "id=1&ok=true&v=\"" + name + "\""},
      {"2", "id=2&ok=true&v=\"0.1.1\""},
      {"3", "id=3&ok=true&v=\"" + std::string(app::app_identifier) + "\""},
      {"4", "id=4&ok=false&v=\"Command plugin:window|title is not available in this host\""},
      {"5", "id=5&ok=false&v=\"Command mycommand not found\""},
      {"7", "id=7&ok=false&v=\"invalid message: expected an object with a text \\\"cmd\\\"\""},
  };
  for (const auto& [id, expected] : from_main) EXPECT_EQ(answer(id, ""), expected) << ::testing::PrintToString(reports);
  // The unparsable string has no id, so its answer reports id null; only the start of the error
  // text is checked.
  EXPECT_TRUE(answer("null", "").starts_with("id=null&ok=false&v=\"invalid message: ")) << answer("null", "");
  // The same command that main may call is refused in the second window.
  EXPECT_EQ(answer("1", "?other"), "id=1&ok=false&v=\"Command plugin:app|name not allowed by ACL\"");
  // One 404 for /nothing.js from each window's page.
  EXPECT_EQ(count_matching(reports, "missing=404"), 2);
  const auto remote_reports = remote.reports();
  // The remote page makes one call, so exactly one report is expected, and it must be a refusal.
  ASSERT_EQ(remote_reports.size(), 1u);
  EXPECT_TRUE(remote_reports[0].starts_with("id=11&ok=false&v=\"Command plugin:app|name not allowed by ACL\""))
      << remote_reports[0];
}

}  // namespace
}  // namespace framewell_desktop::browser_test
