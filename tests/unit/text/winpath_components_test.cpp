// Windows path display rules, run as pure text on every target.
#include <gtest/gtest.h>

#include <string>

#include "text/utf.hpp"
#include "text/winpath_components.hpp"

namespace wp = framewell_desktop::text::winpath;
using framewell_desktop::text::utf16_to_utf8_lossy;

namespace {

struct DisplayCase {
  std::u16string input;
  std::u16string expected;
};

std::u16string repeat(char16_t c, std::size_t n) { return std::u16string(n, c); }

}  // namespace

// In ordinary forms, separators become backslashes, and empty names, `.` names and a trailing
// separator go, but `..` stays (`C:\a\..\b` is unchanged). In the extended-length form, `..` is
// resolved and never climbs above the root. The prefix is removed only for a drive form whose
// every name passes `name_needs_extended_prefix` and whose length fits.
TEST(WinPathDisplay, RebuildsAndDropsTheExtendedPrefixOnlyWhenSafe) {
  const std::u16string keep = u"";  // marks "comes back exactly as given"
  const DisplayCase cases[] = {
      // Rebuilding: separators, empty and "." names, "..", relative forms.
      {u"D:/data//x/./y/", u"D:\\data\\x\\y"},
      {u"C:\\a\\..\\b", keep},
      {u"a/./b//c/", u"a\\b\\c"},
      {u"./a/./b", u".\\a\\b"},
      {u".", keep},
      {u"C:./x", u"C:.\\x"},
      {u"C:x", keep},
      {u"\\a\\.\\b", u"\\a\\b"},
      {u"//server/share/x//y", u"//server/share\\x\\y"},  // the prefix stays as written
      {u"\\\\server\\share", keep},
      {u"\\\\.\\C:\\x", keep},
      {u"\\\\.\\C:", keep},
      {u"C:\\x", keep},
      {u"", keep},
      // Extended-length drive forms that lose the prefix.
      {u"\\\\?\\C:\\Data", u"C:\\Data"},
      {u"\\\\?\\C:", u"C:"},
      {u"\\\\?\\C:\\", u"C:\\"},
      {u"\\\\?\\c:\\x", u"c:\\x"},
      {u"\\\\?\\C:\\a\\..\\b", u"C:\\b"},
      {u"\\\\?\\C:\\a\\..\\..\\b", u"C:\\b"},
      {u"\\\\?\\C:\\..\\x", u"C:\\x"},
      {u"\\\\?\\C:\\a\\.\\b\\\\c\\", u"C:\\a\\b\\c"},
      {u"\\\\?\\C:\\data\\CONFIG.txt", u"C:\\data\\CONFIG.txt"},
      {u"\\\\?\\C:\\data\\.con", u"C:\\data\\.con"},
      {u"\\\\?\\C:\\data\\COM10", u"C:\\data\\COM10"},
      {u"\\\\?\\C:\\data\\COM0", u"C:\\data\\COM0"},
      {u"\\\\?\\C:\\data\\nul-x", u"C:\\data\\nul-x"},
      // Extended-length forms that keep it.
      {u"\\\\?\\C:\\data\\CON", keep},
      {u"\\\\?\\C:\\data\\con.txt", keep},
      {u"\\\\?\\C:\\data\\CON .log", keep},
      {u"\\\\?\\C:\\data\\lpt9\\x", keep},
      {u"\\\\?\\C:\\data\\Aux", keep},
      {u"\\\\?\\C:\\data\\NUL.tar.gz", keep},  // the device lookup stops at the first dot
      {u"\\\\?\\C:\\data\\COM\u00B9", keep},     // superscript one counts as a port digit
      {u"\\\\?\\C:\\a/b", keep},                 // "a/b" is one name, and it holds a slash
      {u"\\\\?\\C:\\a\\b.", keep},
      {u"\\\\?\\C:\\a\\b ", keep},
      {u"\\\\?\\C:x", keep},                     // not the drive form: a name "C:x"
      {u"\\\\?\\UNC\\server\\share\\x", keep},
      {u"\\\\?\\Volume{id}\\x", keep},
      {u"\\\\?\\1:\\x", keep},
      {u"\\\\?\\", keep},
  };
  for (const auto& c : cases) {
    // The case `{u"", keep}` also works, since an empty expectation stands for the empty input
    // itself.
    const std::u16string expected = c.expected.empty() ? c.input : c.expected;
    EXPECT_EQ(utf16_to_utf8_lossy(wp::display_form(c.input)), utf16_to_utf8_lossy(expected))
        << "input: " << utf16_to_utf8_lossy(c.input);
  }
}

// Dots are resolved, but `a/b` and `y/z` each stay one name, and because those names hold a slash
// the prefix is kept and the rebuilt text is what shows.
TEST(WinPathDisplay, ExtendedLengthRebuildResolvesDotsButKeepsSlashInsideNames) {
  // The prefix stays (the name holds "/"), so the rebuilt form itself shows.
  EXPECT_EQ(wp::display_form(u"\\\\?\\C:\\x\\.\\a/b\\..\\y/z\\\\"), u"\\\\?\\C:\\x\\y/z");
  // `..` removes `a` but never the server or share, which belong to the prefix.
  EXPECT_EQ(wp::display_form(u"\\\\?\\UNC\\srv\\shr\\a\\..\\b"), u"\\\\?\\UNC\\srv\\shr\\b");
  // In the verbatim share form, the prefix holds server and share, and the slash stays inside the
  // one name.
  const auto parts = wp::split_components(u"\\\\?\\UNC\\srv\\shr\\a/b");
  EXPECT_EQ(parts.prefix_kind, wp::PrefixKind::VerbatimShare);
  EXPECT_EQ(parts.prefix, u"\\\\?\\UNC\\srv\\shr");
  EXPECT_TRUE(parts.has_root);
  EXPECT_EQ(parts.names, std::vector<std::u16string>{u"a/b"});
}

// At the limit the length is 7 + 200 + 1 + 52 = 260 units. Then `substr(4)` strips `\\?\`, leaving
// `C:\...` of 256 units, while one more unit keeps the whole input unchanged.
TEST(WinPathDisplay, WholePathLengthLimit) {
  // "\\?\C:\" is 7 units; two names fill the rest.
  const std::u16string at_limit = u"\\\\?\\C:\\" + repeat(u'a', 200) + u"\\" + repeat(u'b', 52);
  const std::u16string over_limit = at_limit + u"b";
  ASSERT_EQ(at_limit.size(), 260u);
  EXPECT_EQ(wp::display_form(at_limit), at_limit.substr(4));
  EXPECT_EQ(wp::display_form(over_limit), over_limit);
}

// A name needs the prefix if it is longer than 255 units, empty, or ends in a dot or a space. It
// also does if it holds a control character, one of `"*:<>?|\/`, or an unpaired surrogate. Device
// names do too (CON, PRN, AUX, NUL, and COM/LPT followed by 1–9 or a superscript ¹²³), matched
// before the first dot and ignoring spaces before that dot. `CONFIG`, `.con`, `COM` alone and
// `LPT⁴` do not.
TEST(WinPathDisplay, NameRules) {
  struct NameCase {
    std::u16string name;
    bool needs_prefix;
  };
  const NameCase cases[] = {
      {repeat(u'n', 255), false},
      {repeat(u'n', 256), true},
      {u"", true},
      {u"plain name.txt", false},
      {u"\u00E9t\u00E9 \U0001F600", false},
      {u"trailing.", true},
      {u"trailing ", true},
      {u"tab\there", true},
      {std::u16string(u"nul") + char16_t(0) + u"x", true},
      {u"a\"b", true}, {u"a*b", true}, {u"a:b", true}, {u"a<b", true},
      {u"a>b", true},  {u"a?b", true}, {u"a|b", true}, {u"a\\b", true}, {u"a/b", true},
      {u"CON", true}, {u"prn.txt", true}, {u"AuX.a.b", true}, {u"CON .log", true}, {u"com1", true},
      {u"LPT\u00B3.x", true}, {u"CON..x", true},
      {u"CONFIG.txt", false}, {u".con", false}, {u"x.con", false}, {u"COM", false}, {u"LPT\u2074", false},
      {std::u16string{u'a', char16_t(0xD800)}, true},
      {std::u16string{char16_t(0xDC00), u'a'}, true},
      {std::u16string{char16_t(0xD83D), char16_t(0xDE00)}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wp::name_needs_extended_prefix(c.name), c.needs_prefix) << utf16_to_utf8_lossy(c.name);
}

// A lone low surrogate keeps the prefix on and leaves the path unchanged. Only the lossy UTF-8
// conversion turns it into U+FFFD, the bytes EF BF BD.
TEST(WinPathDisplay, UnpairedSurrogateKeepsPrefixAndBecomesReplacementInText) {
  const std::u16string path = std::u16string(u"\\\\?\\C:\\data\\a") + char16_t(0xDC01) + u"b";
  const std::u16string shown = wp::display_form(path);
  EXPECT_EQ(shown, path);
  EXPECT_EQ(utf16_to_utf8_lossy(shown), "\\\\?\\C:\\data\\a\xEF\xBF\xBD" "b");
}
