// Windows path rules (pure, so they run on every target): join, parent and last name.
#include <gtest/gtest.h>

#include <optional>

#include "text/utf.hpp"
#include "text/winpath.hpp"

namespace wp = framewell_desktop::text::winpath;
namespace text = framewell_desktop::text;

namespace {

// An absent result prints as `none` and an empty one as `""`, so failure messages tell them apart.
std::string show(const std::optional<std::u16string>& s) { return s ? "\"" + text::utf16_to_utf8_lossy(*s) + "\"" : "none"; }

// For ordinary folders, a backslash is added only when the folder is neither empty, a bare drive,
// nor ending in a separator. The relative text is appended unchanged, `..` included. For
// extended-length folders, the relative parts are normalised as listed below.
TEST(WinPathJoin, Table) {
  struct Case {
    std::u16string folder, relative, joined;
  };
  const Case cases[] = {
      {u"C:\\app", u"resources/cef", u"C:\\app\\resources/cef"},
      {u"C:\\app", u"../resources/cef", u"C:\\app\\../resources/cef"},  // nothing normalised
      {u"C:\\app\\", u"x", u"C:\\app\\x"},
      {u"C:\\app/", u"x", u"C:\\app/x"},
      {u"", u"libcef.dll", u"libcef.dll"},
      {u"C:", u"x/y", u"C:x/y"},          // a bare drive takes the text directly
      {u"C:\\", u"x", u"C:\\x"},
      {u"\\\\server\\share", u"x", u"\\\\server\\share\\x"},
      {u"app", u"", u"app\\"},
      // Extended-length folders: parts joined with "\", "." and empty parts left out, ".."
      // taking away the name before it but never the prefix or the root.
      {u"\\\\?\\C:\\app\\bin", u"resources/cef", u"\\\\?\\C:\\app\\bin\\resources\\cef"},
      {u"\\\\?\\C:\\app\\bin", u"../resources/cef", u"\\\\?\\C:\\app\\resources\\cef"},
      {u"\\\\?\\C:\\app\\bin\\", u"./x//y/", u"\\\\?\\C:\\app\\bin\\x\\y"},
      {u"\\\\?\\C:\\a", u"../../x", u"\\\\?\\C:\\x"},
      {u"\\\\?\\C:\\a\\b", u"..", u"\\\\?\\C:\\a"},
      {u"\\\\?\\C:", u"x", u"\\\\?\\C:\\x"},
      {u"\\\\?\\UNC\\server\\share", u"../x", u"\\\\?\\UNC\\server\\share\\x"},
      {u"\\\\?\\C:\\a/b", u"..", u"\\\\?\\C:\\"},  // "/" is part of the name there
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wp::join(c.folder, c.relative), c.joined)
        << text::utf16_to_utf8_lossy(c.folder) << " + " << text::utf16_to_utf8_lossy(c.relative);
  }
}

// Trailing separators and `.` names are ignored when finding the last name. A final `..` yields no
// name, though its parent is the text before it. Roots (drive root, `\`, a share, verbatim roots)
// and empty text have neither parent nor name. A bare name's parent is the empty string.
TEST(WinPathParentAndName, Table) {
  struct Case {
    std::u16string path;
    std::optional<std::u16string> parent, name;
  };
  const Case cases[] = {
      {u"C:\\app\\orvik.exe", u"C:\\app", u"orvik.exe"},
      {u"C:\\orvik.exe", u"C:\\", u"orvik.exe"},
      {u"C:/app/x/", u"C:/app", u"x"},
      {u"C:\\app\\\\x", u"C:\\app", u"x"},
      {u"C:\\app\\.", u"C:\\", u"app"},
      {u"C:\\app\\..", u"C:\\app", std::nullopt},
      {u"C:\\", std::nullopt, std::nullopt},
      {u"C:", std::nullopt, std::nullopt},
      {u"C:x", u"C:", u"x"},
      {u"\\", std::nullopt, std::nullopt},
      {u"\\x", u"\\", u"x"},
      {u"", std::nullopt, std::nullopt},
      {u"name", u"", u"name"},
      {u".", u"", std::nullopt},
      {u".\\x", u".", u"x"},
      {u"\\\\server\\share", std::nullopt, std::nullopt},
      {u"\\\\server\\share\\x", u"\\\\server\\share\\", u"x"},
      {u"\\\\.\\pipe\\x", u"\\\\.\\pipe\\", u"x"},
      {u"\\\\?\\C:\\", std::nullopt, std::nullopt},
      {u"\\\\?\\C:\\app\\x.exe", u"\\\\?\\C:\\app", u"x.exe"},
      {u"\\\\?\\C:\\a/b", u"\\\\?\\C:\\", u"a/b"},
      {u"\\\\?\\UNC\\server\\share\\x", u"\\\\?\\UNC\\server\\share\\", u"x"},
      {u"\\\\?\\UNC\\server\\share", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string label = text::utf16_to_utf8_lossy(c.path);
    EXPECT_EQ(show(wp::parent(c.path)), show(c.parent)) << "parent of " << label;
    EXPECT_EQ(show(wp::file_name(c.path)), show(c.name)) << "name of " << label;
  }
}

// Unpaired surrogates are treated as ordinary units, so `join`, `file_name` and `parent` pass them
// through unchanged.
TEST(WinPath, UnpairedSurrogatesPassThrough) {
  const std::u16string name{u'a', char16_t(0xD800)};
  EXPECT_EQ(wp::join(u"C:\\x", name), u"C:\\x\\" + name);
  EXPECT_EQ(wp::file_name(u"C:\\x\\" + name), name);
  EXPECT_EQ(wp::parent(u"C:\\x\\" + name), u"C:\\x");
}

}  // namespace
