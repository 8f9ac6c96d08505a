// The hold on the browser's native window: which title marks it, the icon's pixel order, the
// size a too-small window grows to.
#include "webhost/engine/window_hold.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace framewell_desktop::webhost::engine {
namespace {

// The token counts only where it stands whole. A letter or digit next to it, as in "xorvik..." or
// "...1x123" for the token "...1x12", breaks it. Spaces, brackets, "é" and an em dash do not.
// Matching is case-sensitive, and an empty token never matches.
TEST(WindowHold, TitleMarksTheWindowOnlyWhenItHoldsTheWholeToken) {
  const struct {
    std::u16string title;
    std::string token;
    bool holds;
  } cases[] = {
      {u"orvikwindow1x123", "orvikwindow1x123", true},
      {u"orvikwindow1x123 - Microsoft Edge", "orvikwindow1x123", true},
      {u"[orvikwindow1x123]", "orvikwindow1x123", true},
      {u"\u00e9orvikwindow1x123\u2014", "orvikwindow1x123", true},
      // Another shell's window whose browser number begins with ours.
      {u"orvikwindow1x123", "orvikwindow1x12", false},
      {u"orvikwindow11x12", "orvikwindow1x12", false},
      {u"xorvikwindow1x12", "orvikwindow1x12", false},
      // An embedded copy does not stop the search for a whole one further on.
      {u"aorvikwindow1x12 orvikwindow1x12", "orvikwindow1x12", true},
      {u"ORVIKWINDOW1X12", "orvikwindow1x12", false},
      {u"orvikwindow1x1", "orvikwindow1x12", false},
      {u"", "orvikwindow1x12", false},
      {u"anything", "", false},
      {u"", "", false},
  };
  // The title is narrowed to std::string one unit at a time, and only for the failure message.
  // Non-ASCII units such as é come out garbled there, but the check itself reads the UTF-16 title.
  for (const auto& c : cases)
    EXPECT_EQ(title_holds_token(c.title, c.token), c.holds)
        << std::string(c.title.begin(), c.title.end()) << " / " << c.token;
}

// Worked case: opaque red FF 00 00 FF becomes 00 00 FF FF. The fully transparent C0 B0 A0 00 keeps
// its colour as A0 B0 C0 00, so colour is neither premultiplied nor cleared under zero alpha. Rows
// stay top to bottom.
TEST(WindowHold, IconPixelsSwapRedAndBlueAndKeepStraightAlphaAndRowOrder) {
  // Two rows of two pixels; colour above alpha and a transparent pixel with colour must survive
  // unchanged, since the icon's alpha is straight.
  const std::vector<std::uint8_t> rgba = {
      0xFF, 0x00, 0x00, 0xFF, /**/ 0x10, 0x20, 0x30, 0x08,  // top row
      0xC0, 0xB0, 0xA0, 0x00, /**/ 0x01, 0x02, 0x03, 0x80,  // bottom row
  };
  const auto bgra = bgra_from_rgba(rgba, 2, 2);
  // The test stops here when the conversion fails, so *bgra below is only read when a value is
  // present.
  ASSERT_TRUE(bgra.has_value());
  const std::vector<std::uint8_t> expected = {
      0x00, 0x00, 0xFF, 0xFF, /**/ 0x30, 0x20, 0x10, 0x08,
      0xA0, 0xB0, 0xC0, 0x00, /**/ 0x03, 0x02, 0x01, 0x80,
  };
  EXPECT_EQ(*bgra, expected);
}

// The result is produced only when width × height × 4 equals the byte count exactly, with no
// wraparound. 0x40000001 × 4 wraps to 4 in 32 bits and 2^31 × 2^31 × 4 wraps to 0 in 64 bits, yet
// both are refused. Zero sides are refused even when the block is empty.
TEST(WindowHold, IconPixelsAreTakenOnlyWhenTheyFormTheWholeImage) {
  const struct {
    std::size_t bytes;
    std::uint32_t width, height;
    bool taken;
    const char* what;
  } cases[] = {
      {4096, 32, 32, true, "32 x 32"},
      {12, 3, 1, true, "one row"},
      {12, 1, 3, true, "one column"},
      {4, 1, 1, true, "one pixel"},
      {4095, 32, 32, false, "one byte short"},
      {4100, 32, 32, false, "one pixel too many"},
      {4094, 1, 1023, false, "not whole pixels"},
      {12, 2, 2, false, "fewer pixels than the sides ask for"},
      {16, 3, 1, false, "more pixels than the sides ask for"},
      {0, 0, 0, false, "empty image"},
      {0, 0, 32, false, "no width"},
      {0, 32, 0, false, "no height"},
      {4, 0, 1, false, "pixels but no width"},
      // 0x40000001 * 4 wraps to 4 in 32 bits.
      {4, 0x40000001u, 1, false, "a byte count that wraps in 32 bits"},
      // Products that wrap around in 64 bits: 2^31 * 2^31 * 4 is 2^64, and
      // (2^31 + 2^16 + 1) * (2^31 - 2^16 + 1) * 4 is 2^64 + 4.
      {0, 0x80000000u, 0x80000000u, false, "2^31 x 2^31 pixels in an empty block"},
      {4, 2147549185u, 2147418113u, false, "two billion square pixels in 4 bytes"},
      {4, 0xFFFFFFFFu, 0xFFFFFFFFu, false, "the largest sides"},
  };
  for (const auto& c : cases) {
    // Every byte is 0x7F. Only the length matters to these cases.
    const std::vector<std::uint8_t> rgba(c.bytes, 0x7F);
    const auto bgra = bgra_from_rgba(rgba, c.width, c.height);
    EXPECT_EQ(bgra.has_value(), c.taken) << c.what;
    if (bgra) {
      // RGBA and BGRA both use four bytes per pixel, so an accepted image keeps its byte count.
      EXPECT_EQ(bgra->size(), c.bytes) << c.what;
    }
  }
}

TEST(WindowHold, TheMinimumWindowSizeIsTheScaledMinimumPlusTheFrameForBelievableFigures) {
  using Size = std::pair<int, int>;
  // NaN and infinity check that non-finite figures give no minimum rather than a wrapped or
  // undefined size.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    std::pair<double, double> min_inner;
    PageMetrics page;
    std::optional<Size> window;
    std::optional<Size> minimum;
  } cases[] = {
      {{980, 660}, {1280, 800, 1}, Size{1296, 839}, Size{996, 699}},
      {{980, 660}, {1280, 800, 1}, std::nullopt, Size{980, 660}},
      {{980, 660}, {1280, 800, 1.5}, Size{1936, 1239}, Size{1486, 1029}},
      {{980.4, 660.6}, {1280, 800, 1}, Size{1280, 800}, Size{980, 661}},
      // A frame is never negative nor more than 400 pixels.
      {{980, 660}, {1280, 800, 1}, Size{1000, 700}, Size{980, 660}},
      {{980, 660}, {1280, 800, 1}, Size{3000, 3000}, Size{1380, 1060}},
      {{980, 660}, {1280, 800, 1}, Size{INT_MIN, INT_MAX}, Size{980, 1060}},
      // The largest believable figures.
      {{65536, 65536}, {65536, 65536, 16}, Size{INT_MAX, INT_MAX}, Size{1048976, 1048976}},
      {{1, 1}, {1, 1, 0.001}, Size{1, 1}, Size{1, 1}},
      // Figures no page gives.
      {{980, 660}, {2147483648.0, 900, 1}, Size{1296, 839}, std::nullopt},
      {{980, 660}, {1280, -2147483649.0, 1}, Size{1296, 839}, std::nullopt},
      {{980, 660}, {65537, 800, 1}, Size{1296, 839}, std::nullopt},
      {{980, 660}, {0, 800, 1}, Size{1296, 839}, std::nullopt},
      {{980, 660}, {1280, 800, 1e9}, Size{1296, 839}, std::nullopt},
      {{980, 660}, {1280, 800, 16.01}, Size{1296, 839}, std::nullopt},
      {{980, 660}, {1280, 800, 0}, Size{1296, 839}, std::nullopt},
      {{980, 660}, {1280, 800, -1}, Size{1296, 839}, std::nullopt},
      {{980, 660}, {1280, 800, nan}, Size{1296, 839}, std::nullopt},
      {{980, 660}, {nan, 800, 1}, Size{1296, 839}, std::nullopt},
      {{980, 660}, {1280, inf, 1}, Size{1296, 839}, std::nullopt},
      {{980, 660}, {1280, 800, inf}, Size{1296, 839}, std::nullopt},
      {{1e12, 660}, {1280, 800, 1}, Size{1296, 839}, std::nullopt},
      {{0, 0}, {1280, 800, 1}, Size{1296, 839}, std::nullopt},
      {{nan, 660}, {1280, 800, 1}, Size{1296, 839}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(minimum_window_size(c.min_inner, c.page, c.window), c.minimum)
        << c.min_inner.first << "x" << c.min_inner.second << " in " << c.page.inner_width << "x" << c.page.inner_height
        << " at " << c.page.scale;
  }
}

// Each side below its minimum is raised to that minimum and the other side is kept. When neither
// side is short, which includes a size equal to the minimum, the result is nullopt. For example,
// 979 grows to 980.
TEST(WindowHold, AWindowBelowTheMinimumGrowsOnlyOnTheShortSide) {
  using Size = std::pair<int, int>;
  const struct {
    Size size, minimum;
    std::optional<Size> grown;
  } cases[] = {
      {{1460, 960}, {980, 660}, std::nullopt},
      {{980, 660}, {980, 660}, std::nullopt},
      {{700, 960}, {980, 660}, Size{980, 960}},
      {{1460, 400}, {980, 660}, Size{1460, 660}},
      {{300, 200}, {980, 660}, Size{980, 660}},
      {{979, 660}, {980, 660}, Size{980, 660}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(enlarged_to_minimum(c.size, c.minimum), c.grown) << c.size.first << "x" << c.size.second;
}

}  // namespace
}  // namespace framewell_desktop::webhost::engine
