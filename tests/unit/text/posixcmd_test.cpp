// POSIX launch rules of the Linux port (pure text, run on every target): the child's environment
// and the program lookup.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "text/posixcmd.hpp"

namespace posixcmd = framewell_desktop::text::posixcmd;

namespace {

using Entries = std::vector<std::string>;

// merge_environment edits the inherited NAME=value list in place: a pair replaces the first entry
// whose name matches exactly, and otherwise it is appended after the inherited entries.
TEST(PosixEnvironment, PairsReplaceByExactNameInPlaceOrAppendInOrder) {
  struct Case {
    const char* what;
    Entries inherited;
    posixcmd::EnvVars pairs;
    Entries expected;
  };
  // Entries without "=" and duplicate inherited names stay where they are, and a later pair for a
  // name that was already appended overwrites it, so "a later pair wins" leaves A=2 alone.
  const Case cases[] = {
      {"replaced where it stands", {"A=1", "PATH=/old", "B=2"}, {{"PATH", "/new"}}, {"A=1", "PATH=/new", "B=2"}},
      {"appended in pair order", {"A=1"}, {{"Z", "z"}, {"M", "m"}}, {"A=1", "Z=z", "M=m"}},
      {"names compare with case", {"Path=/old"}, {{"PATH", "/new"}}, {"Path=/old", "PATH=/new"}},
      {"a name is not a prefix of a longer one", {"PATHX=1"}, {{"PATH", "/p"}}, {"PATHX=1", "PATH=/p"}},
      {"only the first match changes", {"A=1", "A=2"}, {{"A", "3"}}, {"A=3", "A=2"}},
      {"a later pair wins", {}, {{"A", "1"}, {"A", "2"}}, {"A=2"}},
      {"values may hold = and be empty", {"A=x"}, {{"A", "b=c"}, {"E", ""}}, {"A=b=c", "E="}},
      {"entries without = are kept", {"odd", "A=1"}, {{"A", "2"}}, {"odd", "A=2"}},
      {"nothing is sorted", {"b=2", "a=1"}, {}, {"b=2", "a=1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(posixcmd::merge_environment(c.inherited, c.pairs), c.expected) << c.what;
}

// The search path is split at every colon and nowhere else; e.g. "/a::/b:/c d:" gives three
// entries, because the empty middle and trailing pieces are dropped while the space is kept.
TEST(PosixSearchPath, ColonSeparatesAndEmptyEntriesGo) {
  EXPECT_EQ(posixcmd::split_search_path("/a::/b:/c d:"), (Entries{"/a", "/b", "/c d"}));
  EXPECT_EQ(posixcmd::split_search_path("\"/x:y\""), (Entries{"\"/x", "y\""})) << "quotes mean nothing here";
  EXPECT_TRUE(posixcmd::split_search_path("").empty());
  // A string of separators alone gives no entries at all, like the empty string.
  EXPECT_TRUE(posixcmd::split_search_path(":::").empty());
}

struct LookupCase {
  const char* what;
  std::string program;
  // The paths the probe reports as executable; any other path counts as absent.
  std::set<std::string> executable;
  std::string expected;  // the path found, or the failure text
};

TEST(PosixProgramLookup, RulesInOrder) {
  posixcmd::ProgramSearch base;
  // The empty middle entry of the child's PATH is skipped like any empty entry.
  base.child_path = "/child1::/child2";
  base.exe_dir = "/opt/shell";
  base.own_path = "/usr/bin:/bin";
  base.current_dir = "/work";
  // A path with a slash is never probed: an absolute one is returned as it is, and a relative one
  // is joined to the own working folder without normalising; a bare name is tried in the child's
  // PATH, then in the executable's folder, then in the own PATH, and the first executable hit
  // wins.
  const std::vector<LookupCase> cases = {
      {"empty", "", {}, "program path has no file name"},
      {"trailing slash", "/opt/node/", {}, "program path has no file name"},
      {"absolute path used even when missing", "/x/node", {}, "/x/node"},
      {"no .exe is ever added", "/x/node", {"/x/node.exe"}, "/x/node"},
      {"relative path against own working folder", "bin/node", {}, "/work/bin/node"},
      {"dot path against own working folder", "./node", {}, "/work/./node"},
      {"bare name in child PATH first", "node", {"/child1/node", "/opt/shell/node"}, "/child1/node"},
      {"every child PATH entry", "node", {"/child2/node", "/usr/bin/node"}, "/child2/node"},
      {"then the executable's folder", "node", {"/opt/shell/node", "/usr/bin/node"}, "/opt/shell/node"},
      {"then the own PATH", "node", {"/bin/node"}, "/bin/node"},
      {"a name with a dot is searched as it is", "run.sh", {"/usr/bin/run.sh"}, "/usr/bin/run.sh"},
      {"a backslash is no separator", "a\\node", {"/usr/bin/a\\node"}, "/usr/bin/a\\node"},
      {"found nowhere", "node", {"/elsewhere/node"}, "program not found"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh copy of base, so one case's program cannot leak into the next.
    auto s = base;
    s.program = c.program;
    auto found = posixcmd::find_program(s, [&](const std::string& p) { return c.executable.count(p) > 0; });
    // A found path and a failure text are both compared against the same expected string.
    EXPECT_EQ(found ? *found : found.error(), c.expected) << c.what;
  }
}

TEST(PosixProgramLookup, MissingPartsAreSkippedAndAnUnreadableWorkingFolderOnlyMattersForRelativePaths) {
  posixcmd::ProgramSearch s;
  // The working folder cannot be read: its error text is what a relative program gets back.
  s.current_dir = std::unexpected(std::string("No such file or directory (os error 2)"));
  const auto anything = [](const std::string&) { return true; };
  const auto nothing = [](const std::string&) { return false; };

  s.program = "bin/node";
  EXPECT_EQ(posixcmd::find_program(s, anything).error(), "No such file or directory (os error 2)");
  s.program = "/abs/node";
  // An absolute path needs neither the working folder nor the probe, so it is returned even when
  // nothing is executable.
  EXPECT_EQ(posixcmd::find_program(s, nothing).value(), "/abs/node");

  // No PATH of either kind and no executable folder: nothing to search.
  s.program = "node";
  // Even a probe that accepts every path finds nothing when no folder is given to search.
  EXPECT_EQ(posixcmd::find_program(s, anything).error(), "program not found");
  // The own PATH alone is still searched; the child's empty PATH adds nothing.
  s.child_path = "";
  s.own_path = "/usr/bin";
  EXPECT_EQ(posixcmd::find_program(s, anything).value(), "/usr/bin/node");
  // An executable folder of "/" gives no doubled separator.
  s.exe_dir = "/";
  // The executable's folder is searched before the own PATH, so /node wins over /usr/bin/node.
  EXPECT_EQ(posixcmd::find_program(s, anything).value(), "/node");
}

}  // namespace
