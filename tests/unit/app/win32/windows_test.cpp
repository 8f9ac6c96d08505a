// The Win32 hold on the browser's window: the icon it hands over, and a hold whose window never
// appears. No window can be made without a display, so finding and holding a real one is not here.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "app/generated_context.hpp"
#include "webhost/engine/platform.hpp"
#include "webhost/engine/win32/window_icon.hpp"

namespace framewell_desktop::webhost::engine {
namespace {

struct IconBits {
  int width = 0, height = 0;
  std::vector<std::uint8_t> color;  // BGRA, top row first
  std::vector<std::uint8_t> mask;   // one bit a pixel, rows padded to 32 bits
};

// Reads back what the system keeps of an icon.
IconBits read_icon(HICON icon) {
  IconBits out;
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return out;
  BITMAP bm{};
  GetObjectW(info.hbmColor, sizeof bm, &bm);
  out.width = bm.bmWidth;
  out.height = bm.bmHeight;
  HDC dc = CreateCompatibleDC(nullptr);
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colors[2];
  } bi{};
  bi.header.biSize = sizeof bi.header;
  bi.header.biWidth = out.width;
  bi.header.biHeight = -out.height;
  bi.header.biPlanes = 1;
  bi.header.biBitCount = 32;
  bi.header.biCompression = BI_RGB;
  out.color.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  if (GetDIBits(dc, info.hbmColor, 0, out.height, out.color.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS) !=
      out.height)
    out.color.clear();
  bi.header.biBitCount = 1;
  out.mask.resize(static_cast<std::size_t>((out.width + 31) / 32 * 4) * out.height);
  if (GetDIBits(dc, info.hbmMask, 0, out.height, out.mask.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS) !=
      out.height)
    out.mask.clear();
  DeleteDC(dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return out;
}

TEST(Win32WindowIcon, KeepsTheColoursStraightAlphaAndRowOrderWithAnEmptyMask) {
  const std::vector<std::uint8_t> rgba = {
      0xFF, 0x00, 0x00, 0xFF, /**/ 0x10, 0x20, 0x30, 0x08,  // top row
      0xC0, 0xB0, 0xA0, 0x00, /**/ 0x01, 0x02, 0x03, 0x80,  // bottom row
  };
  HICON icon = make_window_icon(rgba, 2, 2);
  ASSERT_NE(icon, nullptr);
  const IconBits bits = read_icon(icon);
  DestroyIcon(icon);
  EXPECT_EQ(bits.width, 2);
  EXPECT_EQ(bits.height, 2);
  const std::vector<std::uint8_t> expected = {
      0x00, 0x00, 0xFF, 0xFF, /**/ 0x30, 0x20, 0x10, 0x08,
      0xA0, 0xB0, 0xC0, 0x00, /**/ 0x03, 0x02, 0x01, 0x80,
  };
  EXPECT_EQ(bits.color, expected);
  ASSERT_FALSE(bits.mask.empty());
  // Only the two bits a row that belong to pixels count; the rest is row padding.
  for (int row = 0; row < 2; ++row) EXPECT_EQ(bits.mask[row * 4] & 0xC0, 0) << "row " << row;
}

TEST(Win32WindowIcon, TheShellsOwnIconBecomesA32By32Icon) {
  const auto pixels = app::window_icon_pixels();
  HICON icon = make_window_icon(pixels, 32, 32);
  ASSERT_NE(icon, nullptr);
  const IconBits bits = read_icon(icon);
  DestroyIcon(icon);
  ASSERT_EQ(bits.width, 32);
  ASSERT_EQ(bits.height, 32);
  ASSERT_EQ(bits.color.size(), pixels.size());
  // Pixel (x, y) in both: the first and last of the top row and of the bottom row, and the middle.
  for (const auto& [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}, {16, 16}}) {
    const std::size_t at = 4 * (32 * y + x);
    EXPECT_EQ(bits.color[at], pixels[at + 2]) << x << "," << y;
    EXPECT_EQ(bits.color[at + 1], pixels[at + 1]) << x << "," << y;
    EXPECT_EQ(bits.color[at + 2], pixels[at]) << x << "," << y;
    EXPECT_EQ(bits.color[at + 3], pixels[at + 3]) << x << "," << y;
  }
}

TEST(Win32WindowIcon, PixelsThatDoNotFormTheImageGiveNoIcon) {
  const std::vector<std::uint8_t> short_by_one(4095, 0x40);
  EXPECT_EQ(make_window_icon(short_by_one, 32, 32), nullptr);
  EXPECT_EQ(make_window_icon({}, 0, 0), nullptr);
}

// Pumps past the hold's check interval a few times, so every pump really looks.
void pump_for_a_while(WindowDecorator& decorator) {
  for (int i = 0; i < 4; ++i) {
    decorator.pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
}

TEST(Win32WindowHold, AWindowThatNeverAppearsIsNotFoundAndNothingBreaks) {
  auto system = open_window_system();
  ASSERT_TRUE(system.has_value()) << system.error();
  ASSERT_NE(*system, nullptr);
  WindowDecorator& decorator = **system;
  decorator.pump();  // nothing tracked yet

  const auto pixels = app::window_icon_pixels();
  Decoration deco;
  deco.title = "Orvik Video Editor 0.1.1";
  deco.icon_rgba.assign(pixels.begin(), pixels.end());
  deco.icon_width = 32;
  deco.icon_height = 32;
  deco.min_size = std::pair{976, 639};
  const std::string token = "orvikwindow1x" + std::to_string(GetCurrentProcessId()) + "0";
  decorator.track("main", token, deco);
  // Broken pixels on a second window: it goes on without an icon.
  Decoration broken = deco;
  broken.icon_rgba.resize(100);
  decorator.track("other", token + "1", broken);
  pump_for_a_while(decorator);

  for (const char* label : {"main", "other", "never tracked"}) {
    EXPECT_FALSE(decorator.found(label)) << label;
    EXPECT_FALSE(decorator.window_size(label).has_value()) << label;
    decorator.set_min_size(label, {1000, 700});
  }
  // A label tracked again, and one untracked twice or never tracked, are no fault.
  decorator.track("main", token, deco);
  pump_for_a_while(decorator);
  EXPECT_FALSE(decorator.found("main"));
  decorator.untrack("main");
  decorator.untrack("main");
  decorator.untrack("never tracked");
  pump_for_a_while(decorator);
  EXPECT_FALSE(decorator.found("main"));
  EXPECT_FALSE(decorator.found("other"));
}

}  // namespace
}  // namespace framewell_desktop::webhost::engine
