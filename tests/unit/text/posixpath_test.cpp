// POSIX path rules of the Linux port: join, parent, last name and the display form.
#include <gtest/gtest.h>

#include <optional>

#include "text/posixpath.hpp"

namespace pp = framewell_desktop::text::posixpath;

namespace {

std::string show(const std::optional<std::string>& s) { return s ? "\"" + *s + "\"" : "none"; }

TEST(PosixPathJoin, Table) {
  struct Case {
    std::string folder, relative, joined;
  };
  const Case cases[] = {
      {"/opt/app", "resources/cef", "/opt/app/resources/cef"},
      {"/opt/app", "../resources/cef", "/opt/app/../resources/cef"},  // nothing normalised
      {"/opt/app/", "x", "/opt/app/x"},
      {"", "libcef.so", "libcef.so"},
      {"/", "x", "/x"},
      {"a", "", "a/"},
      {"a\\b", "c", "a\\b/c"},  // a backslash is an ordinary character
  };
  for (const auto& c : cases) EXPECT_EQ(pp::join(c.folder, c.relative), c.joined) << c.folder << " + " << c.relative;
}

TEST(PosixPathParentAndName, Table) {
  struct Case {
    std::string path;
    std::optional<std::string> parent, name;
  };
  const Case cases[] = {
      {"/opt/app/orvik", "/opt/app", "orvik"},
      {"/orvik", "/", "orvik"},
      {"/opt//app//", "/opt", "app"},
      {"/opt/app/.", "/opt", "app"},
      {"/opt/app/..", "/opt/app", std::nullopt},
      {"/", std::nullopt, std::nullopt},
      {"//", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"name", "", "name"},
      {".", "", std::nullopt},
      {"./x", ".", "x"},
      {"a/./b", "a", "b"},
      {"a\\b", "", "a\\b"},
      {"/x\xFF", "/", "x\xFF"},  // bytes that are not UTF-8 are kept
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(pp::parent(c.path)), show(c.parent)) << "parent of " << c.path;
    EXPECT_EQ(show(pp::file_name(c.path)), show(c.name)) << "name of " << c.path;
  }
}

TEST(PosixPathDisplayForm, RebuiltFromTheNamesParentAndFileNameSee) {
  struct Case {
    std::string path, display;
  };
  const Case cases[] = {
      {"/srv//data/./x/", "/srv/data/x"},
      {"./a/./b", "./a/b"},  // only a leading "." is a name of its own
      {".", "."},
      {"./", "."},
      {"a/./.", "a"},
      {"a/../b/..", "a/../b/.."},  // ".." cannot be resolved without the file system
      {"//x", "/x"},
      {"//./x", "/x"},
      {"/", "/"},
      {"///", "/"},
      {"", ""},
      {"a\\b/", "a\\b"},  // backslashes are ordinary characters
      {"/a\xFF//b", "/a\xFF/b"},  // bytes stay bytes: no text form is made here
  };
  for (const auto& c : cases) {
    const std::string shown = pp::display_form(c.path);
    EXPECT_EQ(shown, c.display) << c.path;
    EXPECT_EQ(pp::display_form(shown), shown) << "a display form is its own display form: " << c.path;
  }
}

}  // namespace
