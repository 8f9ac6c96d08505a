// The codec probe and the playback-source script running in a real headless Chromium page,
// reporting to a collector of the test's own.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>

#include "app/main_window.hpp"
#include "os/env.hpp"
#include "support/child.hpp"
#include "support/posix/http_server.hpp"
#include "support/temp_folder.hpp"
#include "webhost/json.hpp"

namespace fd = framewell_desktop;
using namespace std::chrono_literals;

namespace {

// The probe's first report must match this whole pattern; each field is limited to its listed
// values, so an unexpected answer such as an empty codec result fails the case.
const std::string first_line_pattern =
    "FWDIAG sab=(function|undefined) iso=(true|false) h264=(probably|maybe|no) aac=(probably|maybe|no) "
    "vp9=(probably|maybe|no) av1=(probably|maybe|no) webgl2=(true|false)";

// How a case sets FRAMEWELL_DIAG_MP4: Unset leaves it out, Empty sets it to "", Plays, Missing and
// Hangs point it at this test's server routes, and Literal uses literal_media verbatim.
enum class Media { Unset, Empty, Plays, Missing, Hangs, Literal };

// One browser run; the millisecond fields count from the page's load report, and the outcome and
// end_title fields are regular expressions matched against the whole text.
struct ProbeCase {
  const char* name;
  bool diag;
  Media media;
  std::string page_setup;  // script run by the page before its load event
  int end_ms;              // when the page posts its final title, after load
  std::size_t lines;       // probe reports expected by then
  std::string outcome;     // pattern of the second line after the first, when there is one
  int min_outcome_ms;      // earliest arrival of the second line, after load
  std::string end_title;   // pattern of the title at the end ("" = the last line)
  std::string literal_media = "";
  bool isolated = false;
};

// Lets gtest print a failing parameter by its name.
std::ostream& operator<<(std::ostream& os, const ProbeCase& c) { return os << c.name; }

class CodecProbeInBrowser : public ::testing::TestWithParam<ProbeCase> {};

// The scripts travel into the page as a JSON array of quoted strings; `(0, eval)` is an indirect
// eval, so each script runs at global scope rather than inside the listener. The final post
// reports the title, the __FWDIAG_MP4 global and the number of video elements.
std::string html_page(const std::vector<fd::webhost::InitScript>& scripts, const std::string& setup, int end_ms) {
  // The scripts run after the load event at global scope, as the window host runs them.
  std::string list = "[";
  // "[" alone has size 1, so every element but the first gets a leading comma.
  for (const auto& s : scripts) list += (list.size() > 1 ? "," : "") + fd::webhost::json::quote(s.text);
  list += "]";
  return "<!doctype html><html><head><meta charset=utf-8><title>harness</title></head><body><p>page</p><script>\n"
         "const post = (b) => fetch('/harness', {method: 'POST', body: b});\n" +
         setup +
         "\naddEventListener('load', () => {\n"
         "  post('load');\n"
         "  for (const s of " + list + ") (0, eval)(s);\n"
         "  setTimeout(() => post('end title=' + document.title + '|mp4=' + String(window.__FWDIAG_MP4) +\n"
         "    '|videos=' + document.querySelectorAll('video').length), " + std::to_string(end_ms) + ");\n"
         "});\n</script></body></html>";
}

TEST_P(CodecProbeInBrowser, ReportsAsSpecifiedForThePage) {
  const ProbeCase& c = GetParam();
  test_support::TempFolder dir("probe");
  test_support::LoopbackHttp server;
  ASSERT_TRUE(server.listening());

  std::optional<std::string> media;
  switch (c.media) {
    case Media::Unset: break;
    case Media::Empty: media = ""; break;
    case Media::Plays: media = server.origin() + "/tiny.webm"; break;
    case Media::Missing: media = server.origin() + "/missing.webm"; break;
    case Media::Hangs: media = server.origin() + "/hangs.webm"; break;
    case Media::Literal: media = c.literal_media; break;
  }
  // Both variables are cleared first so a value from the test's own environment cannot reach a
  // case that leaves one unset; they are set before main_window_request builds the scripts the
  // page will run.
  ASSERT_TRUE(fd::os::unset_env_var("FRAMEWELL_DIAG"));
  ASSERT_TRUE(fd::os::unset_env_var("FRAMEWELL_DIAG_MP4"));
  if (c.diag) ASSERT_TRUE(fd::os::set_env_var("FRAMEWELL_DIAG", "1"));
  if (media) ASSERT_TRUE(fd::os::set_env_var("FRAMEWELL_DIAG_MP4", *media));
  auto request = fd::app::main_window_request(server.origin() + "/page");
  ASSERT_TRUE(request);
  for (auto& s : request->init_scripts) {
    // Point the probe at this test's collector.
    if (const auto at = s.text.find("http://127.0.0.1:3999/"); at != std::string::npos) {
      s.text.replace(at, 22, server.origin() + "/");
    }
  }

  std::vector<std::pair<std::string, std::string>> headers;
  // These two headers make the page cross-origin isolated, which the first-line checks expect as
  // sab=function iso=true.
  if (c.isolated) headers = {{"Cross-Origin-Opener-Policy", "same-origin"}, {"Cross-Origin-Embedder-Policy", "require-corp"}};
  server.route("/page", {"text/html; charset=utf-8", html_page(request->init_scripts, c.page_setup, c.end_ms), headers});
  server.route("/tiny.webm", {"video/webm", test_support::read_text(FW_SOURCE_DIR "/tests/e2e/media/tiny.webm"), {}});
  server.route("/hangs.webm", {"video/webm", "", {}, true});

  // A fresh profile in the temporary folder keeps runs apart; stderr is kept for the failure
  // message.
  test_support::Child browser({test_support::chromium_binary(), "--headless", "--no-sandbox", "--no-first-run",
                         "--no-default-browser-check", "--mute-audio", "--user-data-dir=" + dir.path("profile"),
                         server.origin() + "/page"},
                        test_support::environment_with({}), dir.path("out.log"), dir.path("err.log"));
  ASSERT_TRUE(browser.started());

  const auto ended = [](const std::vector<test_support::Received>& rs) {
    for (const auto& r : rs)
      if (r.body.starts_with("end ")) return true;
    return false;
  };
  // The margin covers a browser that starts slowly on a busy machine; a passing page ends on time.
  ASSERT_TRUE(server.wait_until(ended, std::chrono::milliseconds(c.end_ms) + 90s))
      << "the page never finished; browser log:\n" << test_support::read_text(dir.path("err.log"));
  // Everything needed has arrived with the end post, so the browser is simply killed.
  browser.kill();

  std::optional<std::chrono::steady_clock::time_point> loaded;
  std::vector<test_support::Received> lines;
  std::string end;
  // POSTs to /harness come from the page itself, and POSTs to "/" come from the probe through the
  // rewritten collector address. If a load or end post repeats, the last one received is kept.
  for (const auto& r : server.received()) {
    if (r.method != "POST") continue;
    if (r.path == "/harness" && r.body == "load") loaded = r.at;
    if (r.path == "/harness" && r.body.starts_with("end ")) end = r.body;
    if (r.path == "/") lines.push_back(r);
  }
  ASSERT_TRUE(loaded);
  // The end post is printed on a count mismatch because its title often carries the probe's error.
  ASSERT_EQ(lines.size(), c.lines) << end;
  const auto since_load = [&](const test_support::Received& r) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(r.at - *loaded).count();
  };

  std::string last_line;
  if (c.lines >= 1) {
    EXPECT_TRUE(std::regex_match(lines[0].body, std::regex(first_line_pattern))) << lines[0].body;
    if (c.isolated) EXPECT_NE(lines[0].body.find("sab=function iso=true "), std::string::npos) << lines[0].body;
    if (!c.isolated) EXPECT_NE(lines[0].body.find("sab=undefined iso=false "), std::string::npos) << lines[0].body;
    // Nothing happens before the six-second timer; a small allowance covers the load report's travel.
    EXPECT_GE(since_load(lines[0]), 5900);
    last_line = lines[0].body;
  }
  if (c.lines >= 2) {
    const std::string& second = lines[1].body;
    // The second report repeats the first and appends the outcome. The tail keeps its leading
    // space, which is why every outcome pattern begins with one.
    ASSERT_TRUE(second.starts_with(lines[0].body + " ")) << second;
    const std::string tail = second.substr(lines[0].body.size());
    EXPECT_TRUE(std::regex_match(tail, std::regex(c.outcome))) << tail;
    // 100 ms covers the load report's travel, as on the first line.
    EXPECT_GE(since_load(lines[1]), c.min_outcome_ms - 100);
    last_line = second;
  }
  // "end title=" is 10 characters, so the length is the position of "|mp4=" minus 10. For "end
  // title=abc|mp4=x", find gives 13 and the title is "abc".
  const std::string title = end.substr(std::string_view("end title=").size(), end.find("|mp4=") - 10);
  // By default the probe is expected to leave its latest report as the document title.
  if (c.end_title.empty()) {
    EXPECT_EQ(title, last_line);
  } else {
    EXPECT_TRUE(std::regex_match(title, std::regex(c.end_title))) << title;
  }
  if (c.media == Media::Literal) {
    // The page global holds the variable's value exactly.
    EXPECT_EQ(end.substr(end.find("|mp4=") + 5, end.rfind("|videos=") - end.find("|mp4=") - 5), c.literal_media);
  }
  // Without a playback test no element is added to the page.
  if (c.lines < 2) EXPECT_TRUE(end.ends_with("|videos=0")) << end;
}

// 71 characters, longer than both cut lengths the cases expect: 50 for a rejection message and 60
// for an error message.
const std::string long_message = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-the-rest";

// Case fields in order: name, diag, media, page setup, end time, report count, outcome, earliest
// outcome time, end title, literal value, isolated. In PlaybackStartsTooLate, play resolves 7.5 s
// after the probe calls it, about 13.5 s after load, yet the outcome is still timeout, arriving no
// sooner than 15 s. NoBodyWhenPlaybackBegins removes the body at 3 s, before the probe's timer, so
// the title ends as a TypeError report. MediaVariableWithoutDiag expects no reports and an
// untouched title, but the global still holds the raw value with its backslashes, quotes, control
// characters and non-ASCII bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodecProbeInBrowser,
    ::testing::Values(
        ProbeCase{"NoMediaGlobal", true, Media::Unset, "", 16500, 1, "", 0, ""},
        ProbeCase{"EmptyMediaValue", true, Media::Empty, "", 16500, 1, "", 0, ""},
        ProbeCase{"IsolatedPage", true, Media::Unset, "", 6500, 1, "", 0, "", "", true},
        ProbeCase{"MediaPlays", true, Media::Plays, "", 16500, 2, " play=played rs=[34] w=64 err=none", 8000, ""},
        ProbeCase{"MediaFailsToLoad", true, Media::Missing, "", 16500, 2, " play=error rs=0 w=0 err=.+", 6000, ""},
        ProbeCase{"PlaybackRejectedLongMessage", true, Media::Hangs,
                  "HTMLMediaElement.prototype.play = () => Promise.reject(new DOMException('" + long_message +
                      "', 'NotAllowedError'));",
                  11000, 2, " play=rejected:NotAllowedError:" + long_message.substr(0, 50) + " rs=0 w=0 err=none",
                  8500, ""},
        ProbeCase{"PlaybackRejectedShortMessage", true, Media::Hangs,
                  "HTMLMediaElement.prototype.play = () => Promise.reject(new DOMException('blocked', 'AbortError'));",
                  11000, 2, " play=rejected:AbortError:blocked rs=0 w=0 err=none", 8500, ""},
        ProbeCase{"PlaybackNeverStarts", true, Media::Hangs,
                  "HTMLMediaElement.prototype.play = () => new Promise(() => {});", 16500, 2,
                  " play=timeout rs=0 w=0 err=none", 15000, ""},
        ProbeCase{"PlaybackStartsTooLate", true, Media::Hangs,
                  "HTMLMediaElement.prototype.play = () => new Promise((ok) => setTimeout(ok, 7500));", 17500, 2,
                  " play=timeout rs=0 w=0 err=none", 15000, ""},
        // An error after playback started but within its two seconds wins; the later "played" is dropped.
        ProbeCase{"ErrorAfterStartWinsAndMessageIsCut", true, Media::Hangs,
                  "Object.defineProperty(HTMLMediaElement.prototype, 'error', {get() { return this.__e || null; }});\n"
                  "HTMLMediaElement.prototype.play = function () {\n"
                  "  setTimeout(() => { this.__e = {message: '" + long_message + "'}; this.dispatchEvent(new Event('error')); }, 1000);\n"
                  "  return Promise.resolve(); };",
                  16500, 2, " play=error rs=0 w=0 err=" + long_message.substr(0, 60), 6900, ""},
        ProbeCase{"NoBodyWhenPlaybackBegins", true, Media::Plays, "setTimeout(() => document.body.remove(), 3000);", 8000,
                  1, "", 0, "FWDIAG err TypeError: .*"},
        ProbeCase{"MediaVariableWithoutDiag", false, Media::Literal, "", 7000, 0, "", 0, "harness",
                  "C:\\media\\\"clip\"\n\t\xeb\x81\x9d.mp4"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
