// The executable's icon resource: one group, 32512 in language 1033, holding icons/icon.ico.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "../png_decode.hpp"

namespace {

// Path of orvik-desktop.exe in the test's own folder: the module file name is cut after its last
// separator.
std::wstring desktop_executable() {
  std::wstring self(MAX_PATH, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return self.substr(0, self.find_last_of(L"\\/") + 1) + L"orvik-desktop.exe";
}

// The language 1033 that the icon group must carry.
constexpr WORD english_us = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// The resource's bytes for the type and name in US English, or an empty span when there is none;
// the bytes belong to the loaded module and stay valid only until FreeLibrary.
std::span<const std::uint8_t> resource(HMODULE module, LPCWSTR type, LPCWSTR name) {
  HRSRC found = FindResourceExW(module, type, name, english_us);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(module, found);
  return {static_cast<const std::uint8_t*>(LockResource(loaded)), SizeofResource(module, found)};
}

// Records each integer id, and 0 for a string name, so a group named by a string makes the
// comparison below fail.
BOOL CALLBACK collect_name(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out) {
  reinterpret_cast<std::vector<ULONG_PTR>*>(out)->push_back(IS_INTRESOURCE(name) ? reinterpret_cast<ULONG_PTR>(name) : 0);
  return TRUE;
}

}  // namespace

TEST(ExecutableIcon, GroupHoldsTheSixImagesOfTheIconFile) {
  const std::wstring exe = desktop_executable();
  // Loaded as a data file so its resources can be read without running its code.
  HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr) << "cannot load orvik-desktop.exe beside the test, error " << GetLastError();

  std::vector<ULONG_PTR> groups;
  EnumResourceNamesW(module, RT_GROUP_ICON, collect_name, reinterpret_cast<LONG_PTR>(&groups));
  // Exactly one icon group, with id 32512.
  EXPECT_EQ(groups, std::vector<ULONG_PTR>{32512});

  const auto group = resource(module, RT_GROUP_ICON, MAKEINTRESOURCEW(32512));
  // Six bytes is the group header alone, so anything shorter means no group was found.
  ASSERT_GE(group.size(), 6u) << "no icon group 32512 in language 1033";
  const auto file = icon_test::read_file(FW_SOURCE_DIR "/icons/icon.ico");
  const auto entries = icon_test::read_ico(file);
  ASSERT_TRUE(entries.has_value()) << entries.error();

  // Group directory: reserved, type 1, count, then 14-byte entries ending in the RT_ICON id.
  auto word = [&](std::size_t at) { return unsigned(group[at] | (group[at + 1] << 8)); };
  EXPECT_EQ(word(2), 1u);
  const unsigned count = word(4);
  ASSERT_EQ(count, 6u);
  // A 6-byte header plus 14 bytes for each entry: 6 + 14 * 6 = 90 bytes.
  ASSERT_EQ(group.size(), 6u + 14u * count);
  // Expected width and height for each entry in file order; the 0 entry decodes as 256 pixels
  // wide, as checked below.
  const int widths[] = {32, 16, 24, 48, 64, 0};
  for (unsigned i = 0; i < count; ++i) {
    SCOPED_TRACE("image " + std::to_string(i));
    const std::size_t e = 6 + 14 * i;
    const auto& expected = (*entries)[i];
    EXPECT_EQ(group[e], widths[i]);
    EXPECT_EQ(group[e + 1], widths[i]);
    EXPECT_EQ(word(e + 6), 32u);  // bits per pixel
    const unsigned id = word(e + 12);
    // The entry's id names an RT_ICON resource whose bytes must equal the same-index image of
    // icons/icon.ico.
    const auto image = resource(module, RT_ICON, MAKEINTRESOURCEW(id));
    ASSERT_EQ(image.size(), expected.image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), expected.image.begin()));
    // Each image must be a PNG that decodes to RGBA8 at its listed width.
    const auto decoded = icon_test::decode_png_rgba8(image);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->width, widths[i] == 0 ? 256u : unsigned(widths[i]));
  }
  FreeLibrary(module);
}
