// The argument splitter that the command-line fuzz target relies on, against the documented
// examples of the Windows C runtime's parsing.
#include "support/windows_argv.hpp"

#include <gtest/gtest.h>

namespace {

struct Case {
  std::u16string_view line;
  std::vector<std::u16string> argv;
};

TEST(WindowsArgv, SplitsAsTheDocumentedExamples) {
  const Case cases[] = {
      // The table of the C runtime's documentation, with "p" as the program.
      {uR"(p "abc" d e)", {u"p", u"abc", u"d", u"e"}},
      {uR"(p a\\b d"e f"g h)", {u"p", uR"(a\\b)", u"de fg", u"h"}},
      {uR"(p a\\\"b c d)", {u"p", uR"(a\"b)", u"c", u"d"}},
      {uR"(p a\\\\"b c" d e)", {u"p", uR"(a\\b c)", u"d", u"e"}},
      {uR"(p a"b"" c d)", {u"p", uR"(ab" c d)"}},
      // The program: quotes group and vanish, backslashes before them stay literal.
      {uR"("C:\Program Files\x.exe" a)", {uR"(C:\Program Files\x.exe)", u"a"}},
      {uR"(C:\a"b c"\x.exe)", {uR"(C:\ab c\x.exe)"}},
      {uR"(p\" a)", {uR"(p\ a)"}},
      // Separators: runs of spaces and tabs, leading and trailing ones ignored.
      {u"p \t a\t\tb  ", {u"p", u"a", u"b"}},
      {u"p", {u"p"}},
      {u"", {u""}},
      // Empty arguments only from quotes; an unterminated quote ends the argument at the end.
      {uR"(p "" "")", {u"p", u"", u""}},
      {uR"(p "a b)", {u"p", u"a b"}},
      {uR"(p a\)", {u"p", uR"(a\)"}},
      {uR"(p "a\\" b)", {u"p", uR"(a\)", u"b"}},
      // A doubled quote outside quotes closes and reopens nothing: it is an empty quoted part.
      {uR"(p a""b)", {u"p", u"ab"}},
      // The system reads the line only up to a zero unit.
      {std::u16string_view(u"p a\0b", 5), {u"p", u"a"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fwfuzz::split_windows_command_line(c.line), c.argv)
        << "line: " << std::string(c.line.begin(), c.line.end());
  }
}

}  // namespace
