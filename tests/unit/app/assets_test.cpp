// The compiled-in frontend files: the page's bytes, exact-key lookups, entries and CSP hashes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/assets.hpp"

namespace app = framewell_desktop::app;

namespace {

// The page's exact bytes; the 184 checked below counts the non-ASCII character as its three UTF-8
// bytes.
const std::string expected_page =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Orvik Video Editor</title></head>\n"
    "<body style=\"font-family:system-ui;margin:2rem\">Starting local editor server\xE2\x80\xA6</body></html>\n";

// Copies the bytes into a string so mismatches print as text.
std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

class EmbeddedAssets : public ::testing::Test {
 protected:
  app::EmbeddedAssetTable table;
};

}  // namespace

// The embedded page must equal both this literal and the file under the source folder, read in
// binary mode so line endings stay as stored.
TEST_F(EmbeddedAssets, IndexPageIsTheShellFolderFileByteForByte) {
  ASSERT_EQ(expected_page.size(), 184u);
  const auto page = table.asset_lookup("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(as_text(*page), expected_page);

  std::ifstream file(FW_SOURCE_DIR "/shell/index.html", std::ios::binary);
  ASSERT_TRUE(file) << "shell/index.html";
  const std::string on_disk{std::istreambuf_iterator<char>(file), {}};
  EXPECT_EQ(on_disk, expected_page);
}

// A lookup returns its own buffer: changing and growing it leaves the stored page, and later
// lookups, unchanged.
TEST_F(EmbeddedAssets, EachLookupIsAFreshCopy) {
  auto first = table.asset_lookup("/index.html");
  ASSERT_TRUE(first.has_value());
  EXPECT_NE(first->data(), app::placeholder_page().data());
  (*first)[0] = 'X';
  first->push_back('!');
  const auto second = table.asset_lookup("/index.html");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(as_text(*second), expected_page);
}

// Lookup does no normalizing of case, slashes, whitespace or dot segments; the last key holds the
// exact name plus an embedded zero, 12 bytes.
TEST_F(EmbeddedAssets, NearMissKeysFindNothing) {
  const std::string near_misses[] = {
      "index.html",   "/INDEX.HTML",  "/Index.html", "/index.html/", "/index.htm", "",
      "/",            "//index.html", "/index.html ", " /index.html", "\\index.html",
      "/./index.html", std::string("/index.html\0", 12),
  };
  for (const auto& key : near_misses) EXPECT_FALSE(table.asset_lookup(key).has_value()) << '"' << key << '"';
}

// Entries point at the stored bytes, shown by equal data pointers, rather than copying them.
TEST_F(EmbeddedAssets, EntriesBorrowTheStoredData) {
  const auto entries = table.asset_entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].first, "/index.html");
  EXPECT_EQ(entries[0].second.data(), app::placeholder_page().data());
  EXPECT_EQ(std::string(entries[0].second.begin(), entries[0].second.end()), expected_page);
}

// No key, known or unknown, has CSP hashes.
TEST_F(EmbeddedAssets, NoCspHashesForAnyPage) {
  for (const char* key : {"/index.html", "", "/other.html", "index.html"})
    EXPECT_TRUE(table.asset_csp_hashes(key).empty()) << key;
}

// asset_prepare leaves both the page and the entry count as they were.
TEST_F(EmbeddedAssets, PrepareChangesNothing) {
  table.asset_prepare();
  const auto page = table.asset_lookup("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(as_text(*page), expected_page);
  EXPECT_EQ(table.asset_entries().size(), 1u);
}
