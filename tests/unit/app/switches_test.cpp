// The browser's command line: switch groups in order, then the host's own switches.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/shell.hpp"
#include "webhost/engine/engine.hpp"

namespace framewell_desktop::webhost::engine {
namespace {

// Names are normalised to a double dash, so "-single" and "---many" become "--single" and
// "--many"; names that are only dashes or empty are dropped with their values; a name without
// dashes and without a value stays a plain argument; any value, even an empty one, follows an "=",
// so "bare" becomes "--bare=value".
TEST(SwitchGroups, EntriesBecomeSwitchesOrArgumentsInOrder) {
  const std::vector<std::vector<EngineSwitch>> groups = {
      {{"--autoplay-policy", "no-user-gesture-required"}, {"--enable-wayland-ime", std::nullopt}},
      {{"plain", std::nullopt},
       {"-single", std::nullopt},
       {"---many", "v"},
       {"--", std::nullopt},
       {"", "ignored"},
       {"-", "x"},
       {"bare", "value"},
       {"--empty", ""}},
  };
  const std::vector<std::string> expected = {"--autoplay-policy=no-user-gesture-required",
                                             "--enable-wayland-ime",
                                             "plain",
                                             "--single",
                                             "--many=v",
                                             "--bare=value",
                                             "--empty="};
  EXPECT_EQ(switch_group_arguments(groups), expected);
}

TEST(SwitchGroups, TheShellsGroupCarriesItsUserAgent) {
  // The shell's switches as the only group: the two fixed switches, then the user agent.
  const auto args = switch_group_arguments({app::engine_switches()});
  const std::vector<std::string> expected = {
      "--autoplay-policy=no-user-gesture-required", "--enable-wayland-ime",
      "--user-agent=Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/144.0.0.0 "
      "Safari/537.36 OrvikDesktop/0.1"};
  EXPECT_EQ(args, expected);
}

// Keeps the arguments that start with the prefix, in their order.
std::vector<std::string> with_prefix(const std::vector<std::string>& args, std::string_view prefix) {
  std::vector<std::string> out;
  for (const auto& a : args)
    if (a.starts_with(prefix)) out.push_back(a);
  return out;
}

// An absent variable gives port 19305, "0" leaves out the port switch, and any other value, even
// "00" or "", is passed on exactly as written.
TEST(HostSwitches, RemoteDebuggingPortFollowsTheVariable) {
  const std::pair<std::optional<std::string>, std::vector<std::string>> cases[] = {
      {std::nullopt, {"--remote-debugging-port=19305"}},
      {"0", {}},
      {"9333", {"--remote-debugging-port=9333"}},
      {"00", {"--remote-debugging-port=00"}},
      {"", {"--remote-debugging-port="}},
  };
  for (const auto& [variable, ports] : cases) {
    // The cache folder and log file are fixed here; only the port variable changes between cases.
    HostSwitchInputs in{variable, "/c/cef", "/c/cef/cef.log"};
    const auto args = host_switches(in);
    EXPECT_EQ(with_prefix(args, "--remote-debugging-port"), ports) << variable.value_or("(absent)");
    // The address switch appears exactly when the port switch does.
    EXPECT_EQ(with_prefix(args, "--remote-debugging-address").size(), ports.size());
  }
}

TEST(HostSwitches, OneFeatureListCacheFolderLogAndNoSandboxWarning) {
  const auto args = host_switches({std::nullopt, "/data/cef", "/data/cef/cef.log"});
  const auto features = with_prefix(args, "--disable-features=");
  ASSERT_EQ(features.size(), 1u);
  // Four commas mean five features, all in one --disable-features list.
  EXPECT_EQ(std::count(features[0].begin(), features[0].end(), ','), 4);
  EXPECT_NE(features[0].find("BackForwardCache"), std::string::npos);
  for (const char* needed : {"--remote-debugging-pipe", "--no-startup-window", "--enable-media-stream", "--no-sandbox",
                             "--test-type", "--user-data-dir=/data/cef", "--enable-logging", "--v=1",
                             "--log-file=/data/cef/cef.log", "--disable-background-networking", "--no-first-run"})
    EXPECT_NE(std::find(args.begin(), args.end(), needed), args.end()) << needed;
  // The media switch comes first among the host's feature switches, right after the pipe setup.
  EXPECT_LT(std::find(args.begin(), args.end(), "--enable-media-stream"),
            std::find(args.begin(), args.end(), features[0]));
}

}  // namespace
}  // namespace framewell_desktop::webhost::engine
