// The start sequence hands its children the data folder and server root in their simplified text:
// the log files, the sidecars' environment and their working folder all follow from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "sidecars/start.hpp"
#include "unit/sidecars/support.hpp"

namespace {

using namespace sidecar_test;
using framewell_desktop::start_sidecars;

#ifdef _WIN32
constexpr char sep = '\\';
constexpr char list_sep = ';';
constexpr std::string_view headless_relative =
    "node_modules/.remotion/chrome-headless-shell/win64/chrome-headless-shell-win64/chrome-headless-shell.exe";
// A sidecar runtime that reports where it runs and what it was given, then ends with code 3.
constexpr std::string_view reporter_name = "report.cmd";
constexpr std::string_view reporter_text = "@echo off\r\necho cwd:%CD%\r\nset\r\nexit /b 3\r\n";
#else
constexpr char sep = '/';
constexpr char list_sep = ':';
constexpr std::string_view headless_relative =
    "node_modules/.remotion/chrome-headless-shell/linux64/chrome-headless-shell-linux64/chrome-headless-shell";
constexpr std::string_view reporter_name = "report.sh";
constexpr std::string_view reporter_text = "#!/bin/sh\necho \"cwd:$(pwd -P)\"\nenv\nexit 3\n";
#endif

// The report's "cwd:" line and its variables; on Windows names are compared without case.
struct Report {
  std::string cwd;
  std::map<std::string, std::string> env;
};

Report parse(const std::string& text) {
  Report r;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (line.starts_with("cwd:")) {
      r.cwd = line.substr(4);
      continue;
    }
    const auto eq = line.find('=', 1);
    if (eq == std::string::npos) continue;
    std::string name = line.substr(0, eq);
#ifdef _WIN32
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
#endif
    r.env[name] = line.substr(eq + 1);
  }
  return r;
}

TEST(StartFolders, SimplifiedDataFolderAndServerRootReachLogsEnvironmentAndWorkingFolder) {
  TempFolder tmp{"start-folders"};
  const std::string base = utf8(tmp.path());
  // Spelled with empty and "." names (and on Windows the extended-length prefix), which the
  // start drops before it uses either folder.
#ifdef _WIN32
  const std::string data_given = "\\\\?\\" + base + "\\data\\.\\d\\";
  const std::string root_given = base + "\\srv\\.\\";
#else
  const std::string data_given = base + "//data/./d/";
  const std::string root_given = base + "/srv/./";
#endif
  const std::string data = base + sep + "data" + sep + "d";
  const std::string root = base + sep + "srv";

  // Found through the server root's text: ffmpeg beside it and the headless browser inside it.
  (void)tmp.file("ffmpeg/ffmpeg" + std::string(os::exe_suffix), "");
  (void)tmp.file("srv/" + std::string(headless_relative), "");
  const os::Path reporter = tmp.file(reporter_name, reporter_text);
#ifndef _WIN32
  std::filesystem::permissions(std::filesystem::path(reporter), std::filesystem::perms::owner_all);
#endif

  StartVariables start{os::from_utf8(data_given), os::from_utf8(root_given), os::NativeString(reporter)};
  auto app = app_with_record();

  auto result = start_sidecars(app);
  ASSERT_FALSE(result.has_value()) << "the reporting runtime cannot answer the health request";
  EXPECT_EQ(result.error(), "sidecar exited early with exit code: 3");
  EXPECT_EQ(stored(app).size(), 2u);
  // Each reporter ends by itself once its report is written: the start returns when the first
  // has ended, and the exit handler must not cut the second one's report short.
  EXPECT_TRUE(eventually([&] {
    for (auto& child : stored(app))
      if (running(child)) return false;
    return true;
  }, 60s));
  handle_run_event(app, AppRunEvent{RunEventKind::Exit, ""});

  const std::string logs = data + sep + "logs";
  for (const char* log : {"server.log", "mcp.log"}) {
    SCOPED_TRACE(log);
    const os::Path log_path = os::from_utf8(logs + sep + log);
    ASSERT_TRUE(os::path_exists(log_path)) << logs;
    const Report report = parse(read_text(log_path));
#ifdef _WIN32
    EXPECT_EQ(report.cwd, root);
#else
    EXPECT_EQ(report.cwd, std::filesystem::canonical(root).string());
#endif
    EXPECT_EQ(report.env.at("FRAMEWELL_DATA_DIR"), data);
    EXPECT_EQ(report.env.at("DATABASE_URL"), data + sep + "database.sqlite");
    const std::string search = report.env.at("PATH");
    EXPECT_TRUE(search.starts_with(base + sep + "ffmpeg" + list_sep)) << search;
    EXPECT_EQ(report.env.at("REMOTION_BROWSER_EXECUTABLE"), root + sep + std::string(headless_relative));
  }
}

}  // namespace
