// The process preparation in a real copy of a small executable, started from another folder,
// against installed layouts of the engine runtime.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "os/fs.hpp"
#include "os/native.hpp"
#include "os/path.hpp"
#include "support/child.hpp"
#include "support/native_escape.hpp"
#include "support/temp_folder.hpp"
#include "webhost/engine_env.hpp"

namespace fs = std::filesystem;
namespace os = framewell_desktop::os;
using test_support::TempFolder;

namespace {

using test_support::escaped;

#ifdef _WIN32
// The separator used to split the executable's folder off the reported path and to fill {/} in
// expected values.
constexpr const char* sep = "\\";
// A lone high surrogate cannot be turned into UTF-8, so a variable holding it is not valid
// Unicode.
const os::NativeString invalid_text = {L'b', L'a', wchar_t(0xD800), L'd'};  // unpaired surrogate
#else
constexpr const char* sep = "/";
// 0xFF never appears in valid UTF-8, so this value is not valid Unicode text.
const os::NativeString invalid_text = "ba\xFF" "d";
#endif
// The variable's name is taken from the engine environment header rather than written out here.
const std::string port_variable(framewell_desktop::webhost::remote_debugging_port_variable);

os::Path native(const fs::path& p) { return os::Path(p.native()); }

// Reads the probe's stdout as key=value lines; a trailing '\r' is dropped so Windows line endings
// parse the same, lines without '=' are skipped, only the first '=' splits so values may contain
// '=', and a repeated key keeps its last value.
std::map<std::string, std::string> parse_report(const std::string& out) {
  std::map<std::string, std::string> values;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    // When the last line has no newline, end is out.size() and start passes the end, which ends
    // the loop.
    start = end + 1;
  }
  return values;
}

// The probe is built into the same folder as the test executables; this is its path there.
fs::path probe_beside_tests() {
  auto exe = os::current_exe_path();
  return fs::path(*exe).parent_path() / (std::string("startup_probe") + std::string(os::exe_suffix));
}

// One installed layout: the probe at app/bin, the case's entries below app/.
struct Layout {
  // Each case gets a fresh tree, so the copied probe's folder holds only what the case adds;
  // elsewhere is an empty folder that the probe is started from.
  TempFolder root;
  fs::path bin, probe, elsewhere;
  Layout() {
    bin = root.folder("app/bin");
    probe = bin / probe_beside_tests().filename();
    fs::copy_file(probe_beside_tests(), probe);
    elsewhere = root.folder("elsewhere");
  }
};

enum class Kind { File, Folder };
struct Entry {
  const char* path;  // below app/
  Kind kind;
};

// A variable before the start: absent, a text ({root} is the layout's root), or not valid Unicode.
struct Before {
  enum { Absent, Text, Invalid } what = Absent;
  std::string text;
};
Before absent() { return {}; }
Before text(std::string t) { return {Before::Text, std::move(t)}; }
Before invalid() { return {Before::Invalid, {}}; }

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  // Searching resumes after the inserted text, so a replacement that itself contains the pattern
  // is not replaced again; e.g. "{E}" replaced by "/a/{E}" stops after one pass.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

struct Case {
  const char* name;
  std::vector<Entry> entries;
  Before cef_path, port;
  // Expected CEF_PATH: "" for unchanged, "-" for absent, else a pattern in which {E} is the
  // executable's folder, {/} the separator and {lib1} the first entry of ../lib as listed.
  std::string cef_after;
  std::optional<std::string> port_after;  // nullopt: unchanged
};

// Lets gtest print the case's name in failure messages and test listings instead of the raw bytes
// of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class StartupProbe : public ::testing::TestWithParam<Case> {};

TEST_P(StartupProbe, PreparesTheProcess) {
  const Case& c = GetParam();
  Layout layout;
  for (const auto& e : c.entries) {
    // Only the existence of each name matters, so files get the placeholder content "x".
    if (e.kind == Kind::File) layout.root.file((fs::path("app") / e.path).string(), "x");
    else layout.root.folder((fs::path("app") / e.path).string());
  }
  const std::string root_text = os::to_utf8_lossy(native(layout.root.path()));
  // Turns a Before into the native value to put into the child's environment: nullopt for absent,
  // the invalid bytes unchanged, or the text with {root} replaced and then converted from UTF-8.
  auto value_of = [&](const Before& b) -> std::optional<os::NativeString> {
    if (b.what == Before::Absent) return std::nullopt;
    if (b.what == Before::Invalid) return invalid_text;
    return os::from_utf8(replace_all(b.text, "{root}", root_text));
  };

  test_support::ChildRun run;
  run.program = native(layout.probe);
  // Starting from a different folder shows whether the probe moves its own working folder to its
  // executable's folder.
  run.working_folder = native(layout.elsewhere);
  run.output_folder = native(layout.root.path());
  // Both variables are first removed from the inherited environment, so only the case's own values
  // can reach the probe.
  run.environment = test_support::environment_without({"CEF_PATH", port_variable});
  const auto cef_before = value_of(c.cef_path);
  const auto port_before = value_of(c.port);
  if (cef_before) run.environment.emplace_back(os::from_utf8("CEF_PATH"), *cef_before);
  if (port_before) run.environment.emplace_back(os::from_utf8(port_variable), *port_before);

  const auto result = test_support::run_child(run);
  ASSERT_TRUE(result.started) << result.start_error;
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // Any stderr output fails the case, diagnostics included.
  EXPECT_EQ(result.err, "");
  auto report = parse_report(result.out);

  // The executable's folder is its path minus the last component, found here by hand.
  const std::string exe = report["exe"];
  ASSERT_NE(exe.rfind(sep), std::string::npos) << result.out;
  // e.g. an exe reported as "/t/app/bin/startup_probe" gives "/t/app/bin".
  const std::string e_folder = exe.substr(0, exe.rfind(sep));
  EXPECT_EQ(report["cwd"], e_folder) << "the working folder is the executable's folder";

  std::string expected_cef;
  if (c.cef_after.empty()) {
    // An unchanged variable must come back as it was set, in the escaped form the probe reports;
    // whether it must be present at all is decided below.
    expected_cef = cef_before ? escaped(*cef_before) : "";
  } else if (c.cef_after != "-") {
    std::string lib1;
    if (c.cef_after.find("{lib1}") != std::string::npos)
      for (const auto& entry : fs::directory_iterator(layout.root.path("app/lib"))) {
      lib1 = os::to_utf8_lossy(entry.path().filename().native());
      break;
    }
    // e.g. "{E}{/}../lib{/}{lib1}{/}resources/cef" with E "/t/app/bin" and lib1 "alpha" becomes
    // "/t/app/bin/../lib/alpha/resources/cef"; the pattern's own forward slashes stay as written.
    expected_cef = replace_all(replace_all(replace_all(c.cef_after, "{E}", e_folder), "{/}", sep), "{lib1}", lib1);
  }
  // With "" the variable must be present exactly when it was set before; otherwise it must be
  // present unless the pattern is "-".
  const bool cef_expected_present = c.cef_after.empty() ? cef_before.has_value() : c.cef_after != "-";
  if (cef_expected_present) {
    ASSERT_TRUE(report.contains("CEF_PATH")) << result.out;
    EXPECT_EQ(report["CEF_PATH"], expected_cef);
  } else {
    EXPECT_FALSE(report.contains("CEF_PATH")) << result.out;
  }
  ASSERT_TRUE(report.contains("port")) << result.out;
  // A nullopt port_after expects the value that was set before, escaped; every such case sets a
  // port, so port_before is never empty here.
  EXPECT_EQ(report["port"], c.port_after ? *c.port_after : escaped(*port_before));
}

// The cases show, for example, that a lone runtime in bin sets CEF_PATH to the executable's folder
// and an absent port variable becomes 19305, while a port set to "0" or "" stays as it was.
const Case cases[] = {
    {"RuntimeBesideExecutable", {{"bin/libcef.dll", Kind::File}}, absent(), absent(), "{E}", "19305"},
    {"ValidCefPathKept",
     {{"custom/libcef.so", Kind::File}, {"bin/libcef.dll", Kind::File}},
     text("{root}" + std::string(sep) + "app" + sep + "custom"), text("0"), "", "0"},
    {"RelativeCefPathTestedAgainstExecutableFolder",
     {{"bin/resources/cef/Chromium Embedded Framework.framework", Kind::Folder}, {"bin/libcef.so", Kind::File}},
     text("resources/cef"), text(""), "", ""},
    {"EmptyCefPathKeptWhenExecutableFolderHasRuntime", {{"bin/libcef.so", Kind::Folder}}, text(""), absent(), "",
     "19305"},
    {"CefPathWithoutRuntimeReplacedByMatch",
     {{"empty", Kind::Folder}, {"bin/resources/cef/libcef.so", Kind::File}},
     text("{root}" + std::string(sep) + "app" + sep + "empty"), absent(), "{E}{/}resources/cef", "19305"},
    {"CefPathWithoutRuntimeStaysWithoutMatch", {{"empty", Kind::Folder}}, text("{root}/app/empty"), absent(), "",
     "19305"},
    {"InvalidValuesStayWithoutMatch", {}, invalid(), invalid(), "", std::nullopt},
    {"InvalidCefPathReplacedByParentResources",
     {{"resources/cef/libcef.dll", Kind::File}},
     invalid(), absent(), "{E}{/}../resources/cef", "19305"},
    {"BundleResources", {{"Resources/resources/cef/libcef.so", Kind::File}}, absent(), absent(),
     "{E}{/}../Resources/resources/cef", "19305"},
    {"FixedCandidateWinsOverLib",
     {{"bin/Frameworks/Chromium Embedded Framework.framework", Kind::Folder},
      {"lib/one/resources/cef/libcef.so", Kind::File}},
     absent(), absent(), "{E}{/}Frameworks", "19305"},
    {"ParentFrameworks", {{"Frameworks/libcef.dll", Kind::File}, {"lib/one/resources/cef/libcef.so", Kind::File}},
     absent(), absent(), "{E}{/}../Frameworks", "19305"},
    {"FirstListedLibEntryWins",
     {{"lib/alpha/resources/cef/libcef.so", Kind::File}, {"lib/beta/resources/cef/libcef.dll", Kind::File}},
     absent(), absent(), "{E}{/}../lib{/}{lib1}{/}resources/cef", "19305"},
    {"NothingFound", {}, absent(), absent(), "-", "19305"},
};

// Each case's name becomes its test name, so the names must stay unique and usable as gtest names.
INSTANTIATE_TEST_SUITE_P(Layouts, StartupProbe, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
