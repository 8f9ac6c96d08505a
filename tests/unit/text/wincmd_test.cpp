// Windows launch rules (pure text): quoting, batch-file command lines, the environment block,
// the program lookup.
#include <gtest/gtest.h>

#include <set>

#include "text/utf.hpp"
#include "text/wincmd.hpp"

namespace wincmd = framewell_desktop::text::wincmd;
using framewell_desktop::text::utf16_to_utf8_lossy;
using framewell_desktop::text::utf8_to_utf16;

namespace {

// Every check compares UTF-8 text, so these two helpers only convert between the library's UTF-16
// strings and readable `std::string` for expectations and failure messages.
std::string u8(std::u16string_view s) { return utf16_to_utf8_lossy(s); }
std::u16string u16(std::string_view s) { return utf8_to_utf16(s); }

// The standard command-line parsing (as the C runtime reads argv), to check round trips.
std::vector<std::u16string> parse_args(std::u16string_view line) {
  // Each argument starts after a run of blanks, and only a run of backslashes followed by a quote
  // is special. Of 2n backslashes before a quote, n survive and the quote toggles quoting; with
  // 2n+1, n survive and the quote is literal. Inside quotes, `""` gives one literal quote. For
  // example, `a\\\"b` (three backslashes) gives bs = 3, so one backslash and a literal quote
  // remain, and the result is `a\"b`.
  std::vector<std::u16string> args;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
    // Trailing blanks end the line here, so they never produce an extra empty argument.
    if (i >= line.size()) break;
    std::u16string arg;
    bool quoted = false;
    // While `quoted` is set, blanks belong to the argument instead of ending it.
    while (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) {
      std::size_t bs = 0;
      while (i < line.size() && line[i] == u'\\') ++bs, ++i;
      if (i < line.size() && line[i] == u'"') {
        arg.append(bs / 2, u'\\');
        // An odd count means the last backslash escaped the quote, so the quote is kept as text
        // and quoting does not change.
        if (bs % 2 == 1) {
          arg += u'"';
        } else if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
          arg += u'"';
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        // Backslashes that are not before a quote stay as written, so `\\server` keeps both
        // leading backslashes.
        arg.append(bs, u'\\');
        // This is checked again because the backslash run may have stopped at a blank or at the
        // end of the line. In that case nothing is appended and the outer loop ends the argument.
        if (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) arg += line[i++];
      }
    }
    // An argument written as `""` still arrives here as an empty string, which is how the empty
    // case round-trips.
    args.push_back(arg);
  }
  return args;
}

// Each case is quoted and put after a dummy program name `x`. It must then parse back to exactly
// two arguments, and the second must equal the original text, including blanks, tabs, quotes,
// trailing backslashes, newlines and vertical tabs.
TEST(CommandLine, ArgumentsComeBackUnchangedFromStandardParsing) {
  const std::vector<std::string> cases = {"plain", "", "two words", "tab\there", "say \"hi\"", "trailing\\",
                                          "trailing space\\", "a\\\\\"b", "\\\\server\\share\\", "\"", "\\",
                                          // what the browser is given: switches with folders, pages in data: addresses
                                          "--user-data-dir=C:\\Users\\A B\\AppData\\Local\\Orvik\\profile\\",
                                          "--app=data:text/html,<title>orvikwindow1x42</title>",
                                          "--app=data:text/html,<p class=\"a b\">100% \\\"x\\\"</p>",
                                          "--disable-features=A,B", "line\nbreak", "vertical\vtab"};
  for (const auto& c : cases) {
    const std::u16string line = u"x " + wincmd::quote_argument(u16(c));
    const auto back = parse_args(line);
    // A count other than two would mean the quoting let a blank or control character split the
    // argument, or merged it with the program name.
    ASSERT_EQ(back.size(), 2u) << c << " -> " << u8(line);
    EXPECT_EQ(u8(back[1]), c) << u8(line);
  }
}

// Text without blanks is returned bare, and empty text becomes `""`. A blank forces surrounding
// quotes, but a lone quote is only escaped with a backslash and gets no surrounding quotes.
TEST(CommandLine, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(u8(wincmd::quote_argument(u"--import")), "--import");
  EXPECT_EQ(u8(wincmd::quote_argument(u"")), "\"\"");
  EXPECT_EQ(u8(wincmd::quote_argument(u"a b")), "\"a b\"");
  EXPECT_EQ(u8(wincmd::quote_argument(u"a\"b")), "a\\\"b");
}

// The program path is quoted because it holds a space, while arguments without blanks stay bare;
// all parts are joined by single spaces.
TEST(CommandLine, SidecarLineIsQuotedProgramAndThreeBareArguments) {
  const std::vector<std::u16string> args = {u"--import", u"tsx", u"scripts/mcp-server.ts"};
  EXPECT_EQ(u8(wincmd::command_line(u"C:\\Program Files\\Orvik\\framewell-node.exe", args)),
            "\"C:\\Program Files\\Orvik\\framewell-node.exe\" --import tsx scripts/mcp-server.ts");
}

// The interpreter gets the switches `/e:ON /v:OFF /d /c`, then one outer pair of quotes. Inside
// that pair, the batch path and every argument are each quoted, even when they have no blank.
TEST(BatchCommandLine, WrapsBatchAndArgumentsForTheInterpreter) {
  const std::vector<std::u16string> args = {u"--import", u"tsx", u"server.ts"};
  auto line = wincmd::batch_command_line(u"C:\\Windows\\system32\\cmd.exe", u"C:\\my app\\run.cmd", args);
  ASSERT_TRUE(line.has_value()) << line.error();
  EXPECT_EQ(u8(*line),
            "\"C:\\Windows\\system32\\cmd.exe\" /e:ON /v:OFF /d /c "
            "\"\"C:\\my app\\run.cmd\" \"--import\" \"tsx\" \"server.ts\"\"");
}

// The interpreter toggles its quote state at every double quote and treats & | < > ^ ( ) as
// syntax outside quotes: no character of an argument may stand outside quotes.
TEST(BatchCommandLine, NoArgumentCharacterEverLeavesTheQuotes) {
  // These arguments try to close the quotes (`x" & calc & "y`, a lone quote), use shell syntax
  // characters, or end in a backslash that could escape the closing quote.
  const std::vector<std::u16string> args = {u"a & calc", u"x\" & calc & \"y", u"\"", u"|<>^()", u"end\\"};
  auto line = wincmd::batch_command_line(u"C:\\cmd.exe", u"C:\\b.bat", args);
  ASSERT_TRUE(line.has_value());
  // The interpreter drops the first and the last quote of what follows "/c", then parses.
  std::u16string after_c = line->substr(line->find(u"/c ") + 3);
  ASSERT_TRUE(after_c.size() >= 2 && after_c.front() == u'"' && after_c.back() == u'"');
  after_c = after_c.substr(1, after_c.size() - 2);
  // This simulates the interpreter's quote toggling on the inner text; only the separating spaces
  // may appear while the state is unquoted.
  bool quoted = false;
  for (char16_t c : after_c) {
    if (c == u'"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted) EXPECT_TRUE(c == u' ') << "unquoted character '" << static_cast<char>(c) << "' in " << u8(*line);
  }
  // An odd number of quotes would leave the interpreter in quoted state at the end.
  EXPECT_FALSE(quoted);
}

// Percent signs could expand variables, and CR, LF and NUL could end or split the command. Each of
// these makes `batch_command_line` fail with an error containing "cannot be passed safely" instead
// of escaping the text.
TEST(BatchCommandLine, RefusesWhatCannotBeMadeSafe) {
  // The explicit length 5 keeps the embedded NUL; without it the literal would stop at `nul`.
  const std::vector<std::u16string> bad_args = {u"100%", u"%PATH%", u"two\nlines", u"cr\rhere",
                                                std::u16string(u"nul\0x", 5)};
  for (const auto& bad : bad_args) {
    const std::vector<std::u16string> args = {u"--import", bad};
    auto line = wincmd::batch_command_line(u"C:\\cmd.exe", u"C:\\run.bat", args);
    EXPECT_FALSE(line.has_value()) << u8(bad);
    if (!line) {
      EXPECT_NE(line.error().find("cannot be passed safely"), std::string::npos);
    }
  }
  const std::vector<std::u16string> none;
  // The same refusal applies to a percent sign in the batch path, even with no arguments.
  EXPECT_FALSE(wincmd::batch_command_line(u"C:\\cmd.exe", u"C:\\100%\\run.bat", none).has_value());
}

// Only the final extension counts, and it is compared without case; a name that merely equals
// `bat`, with no dot, is not a batch file.
TEST(BatchFile, RecognisedByExtensionInAnyCase) {
  EXPECT_TRUE(wincmd::is_batch_file(u"C:\\x\\run.bat"));
  EXPECT_TRUE(wincmd::is_batch_file(u"C:\\x\\RUN.CmD"));
  EXPECT_FALSE(wincmd::is_batch_file(u"C:\\x\\run.bat.exe"));
  EXPECT_FALSE(wincmd::is_batch_file(u"C:\\x\\bat"));
}

// A pair whose name matches an inherited one, ignoring case, replaces its value but keeps the
// inherited spelling: `PATH` sets `Path`, and `WINDIR` sets `windir`. New names are added, and the
// result comes back sorted ignoring case.
TEST(Environment, PairsReplaceCaseInsensitivelyAndKeepInheritedCase) {
  const wincmd::EnvVars inherited = {{u"Path", u"C:\\old"}, {u"windir", u"C:\\Windows"}, {u"Keep", u"1"}};
  const wincmd::EnvVars pairs = {{u"PATH", u"C:\\new"}, {u"NODE_ENV", u"production"}, {u"WINDIR", u"C:\\W"}};
  const auto merged = wincmd::merge_environment(inherited, pairs);
  const wincmd::EnvVars expected = {
      {u"Keep", u"1"}, {u"NODE_ENV", u"production"}, {u"Path", u"C:\\new"}, {u"windir", u"C:\\W"}};
  EXPECT_EQ(merged, expected);
}

// For duplicate names within the pairs, the later value wins but the first spelling stays, so
// `Foo` ends up with 2.
TEST(Environment, LaterPairWinsUnderEarlierLetterCase) {
  const auto merged = wincmd::merge_environment({}, {{u"Foo", u"1"}, {u"FOO", u"2"}});
  const wincmd::EnvVars expected = {{u"Foo", u"2"}};
  EXPECT_EQ(merged, expected);
}

// Sorting compares names as upper case, so `b` falls between `A` and `C`. A name starting with
// `=`, such as a drive's current folder `=C:`, comes first.
TEST(Environment, SortedIgnoringCaseWithHiddenDriveVariablesFirst) {
  const wincmd::EnvVars inherited = {{u"b", u"2"}, {u"A", u"1"}, {u"=C:", u"C:\\x"}, {u"_u", u"3"}, {u"C", u"4"}};
  const auto merged = wincmd::merge_environment(inherited, {});
  std::vector<std::string> names;
  for (const auto& [n, v] : merged) names.push_back(u8(n));
  // "=" (0x3D) sorts before letters, "_" (0x5F) after upper-case letters.
  EXPECT_EQ(names, (std::vector<std::string>{"=C:", "A", "b", "C", "_u"}));
}

// Each variable becomes `name=value` plus a NUL, and one more NUL ends the block. The expected
// length is 9 + 6 + 3 + 1 = 19. Parsing back splits at the first `=` after the name's first
// character, so `=C:` and the value `1=2` survive.
TEST(Environment, BlockIsNameEqualsValueWithDoubleZeroEndAndParsesBack) {
  const wincmd::EnvVars vars = {{u"=C:", u"C:\\x"}, {u"A", u"1=2"}, {u"E", u""}};
  const std::u16string block = wincmd::environment_block(vars);
  EXPECT_EQ(block, std::u16string(u"=C:=C:\\x\0A=1=2\0E=\0\0", 19));
  EXPECT_EQ(wincmd::parse_environment_block(block), vars);
  // An empty set still yields two NULs, so the block is never just one terminator.
  EXPECT_EQ(wincmd::environment_block({}), std::u16string(u"\0\0", 2));
}

// Case is ignored beyond ASCII (Latin é/É, Cyrillic д/Д). A name that is a prefix of another sorts
// first, so `ab` is after `A`.
TEST(Environment, NonAsciiNamesCompareWithoutCase) {
  EXPECT_EQ(wincmd::compare_ignore_case(u"\u00e9t\u00e9", u"\u00c9T\u00c9"), 0);
  EXPECT_EQ(wincmd::compare_ignore_case(u"\u0434", u"\u0414"), 0);
  EXPECT_LT(wincmd::compare_ignore_case(u"a", u"B"), 0);
  EXPECT_GT(wincmd::compare_ignore_case(u"ab", u"A"), 0);
}

// Entries are split at `;` outside quotes. Quotes group text containing `;` and are removed, and
// empty entries, including a trailing one, are dropped; empty input gives no entries.
TEST(SearchPath, QuotedPartsMayHoldSeparatorsAndEmptyEntriesGo) {
  EXPECT_EQ(wincmd::split_search_path(u"C:\\a;;\"C:\\b;c\";C:\\d;"),
            (std::vector<std::u16string>{u"C:\\a", u"C:\\b;c", u"C:\\d"}));
  EXPECT_TRUE(wincmd::split_search_path(u"").empty());
}

struct LookupCase {
  const char* name;
  std::u16string runtime;
  std::set<std::u16string> existing;
  std::string expected;  // the path found, or the failure text
};

// The order is as follows. A path ending in a separator, or empty, has no file name. A path with a
// folder is used as given if it ends in `.exe` in any case; otherwise the `.exe` form is used if
// it exists. A relative one is joined to the working folder with a backslash, keeping its own
// slashes. A bare name is tried in the child's PATH, then the executable's folder, the system
// folder, the Windows folder, and finally the host's own PATH. It gets `.exe` only when it has no
// dot.
TEST(ProgramLookup, RulesInOrder) {
  wincmd::ProgramSearch base;
  base.child_path = u"C:\\child1;\"C:\\child;2\"";
  base.exe_dir = u"C:\\app";
  base.system_dir = u"C:\\Windows\\system32";
  base.windows_dir = u"C:\\Windows";
  base.own_path = u"C:\\own";
  base.current_dir = u"C:\\work";
  const std::vector<LookupCase> cases = {
      {"empty", u"", {}, "program path has no file name"},
      {"trailing backslash", u"C:\\node\\", {}, "program path has no file name"},
      {"trailing slash", u"C:/node/", {}, "program path has no file name"},
      {".exe path used even when missing", u"C:\\x\\node.EXE", {}, "C:\\x\\node.EXE"},
      {".exe appended when it exists", u"C:\\x\\node", {u"C:\\x\\node.exe"}, "C:\\x\\node.exe"},
      {"unchanged when .exe form is missing", u"C:\\x\\run.cmd", {u"C:\\x\\run.cmd"}, "C:\\x\\run.cmd"},
      {"relative path against own working folder", u"bin/node.exe", {}, "C:\\work\\bin/node.exe"},
      {"bare name in child PATH first", u"node", {u"C:\\child1\\node.exe", u"C:\\app\\node.exe"}, "C:\\child1\\node.exe"},
      {"quoted child PATH entry", u"node", {u"C:\\child;2\\node.exe"}, "C:\\child;2\\node.exe"},
      {"then the executable's folder", u"node", {u"C:\\app\\node.exe", u"C:\\own\\node.exe"}, "C:\\app\\node.exe"},
      {"then the system folder", u"node", {u"C:\\Windows\\system32\\node.exe", u"C:\\Windows\\node.exe"},
       "C:\\Windows\\system32\\node.exe"},
      {"then the Windows folder", u"node", {u"C:\\Windows\\node.exe", u"C:\\own\\node.exe"}, "C:\\Windows\\node.exe"},
      {"then the own PATH", u"node", {u"C:\\own\\node.exe"}, "C:\\own\\node.exe"},
      {"name with a dot gets no .exe", u"run.cmd", {u"C:\\own\\run.cmd", u"C:\\own\\run.cmd.exe"}, "C:\\own\\run.cmd"},
      {"found nowhere", u"node", {u"C:\\elsewhere\\node.exe"}, "program not found"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh copy, so one case's `runtime` cannot leak into the next.
    auto s = base;
    s.runtime = c.runtime;
    auto found = wincmd::find_program(s, [&](const std::u16string& p) { return c.existing.count(p) > 0; });
    // A found path and a failure text are compared in the same field, so a case expects one or the
    // other.
    EXPECT_EQ(found ? u8(*found) : found.error(), c.expected) << c.name;
  }
}

}  // namespace
