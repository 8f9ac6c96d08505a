// The icon files and the default window icon: the compiled-in pixels are the decoded first
// image of icons/icon.ico.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/generated_context.hpp"
#include "png_decode.hpp"

namespace app = framewell_desktop::app;

namespace {
const std::string icons = FW_SOURCE_DIR "/icons/";
}

TEST(IconFiles, IcoHoldsSixRgbaPngImagesInOrder) {
  const auto file = icon_test::read_file(icons + "icon.ico");
  const auto entries = icon_test::read_ico(file);
  ASSERT_TRUE(entries.has_value()) << entries.error();
  // Sizes in the order the entries appear in the file, so the 32 pixel image comes first, ahead of
  // the smaller 16 and 24 pixel ones.
  const int sizes[] = {32, 16, 24, 48, 64, 256};
  ASSERT_EQ(entries->size(), std::size(sizes));
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const auto& e = (*entries)[i];
    SCOPED_TRACE("image " + std::to_string(i));
    // The ICO directory keeps width and height in one byte each, so a 256 pixel image is stored as
    // 0 there while its decoded PNG still reports 256.
    EXPECT_EQ(e.width, sizes[i] == 256 ? 0 : sizes[i]);
    EXPECT_EQ(e.height, e.width);
    EXPECT_EQ(e.planes, 1);
    EXPECT_EQ(e.bit_count, 32);
    const auto image = icon_test::decode_png_rgba8(e.image);
    ASSERT_TRUE(image.has_value()) << image.error();
    // The size from the decoded PNG must match the directory entry, which catches an entry whose
    // header and image disagree.
    EXPECT_EQ(image->width, unsigned(sizes[i]));
    EXPECT_EQ(image->height, unsigned(sizes[i]));
  }
}

TEST(IconFiles, PackagingPngsHaveTheirSizes) {
  const struct {
    const char* name;
    unsigned size;
  } cases[] = {{"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}};
  for (const auto& c : cases) {
    const auto image = icon_test::decode_png_rgba8(icon_test::read_file(icons + c.name));
    ASSERT_TRUE(image.has_value()) << c.name << ": " << image.error();
    EXPECT_EQ(image->width, c.size) << c.name;
    EXPECT_EQ(image->height, c.size) << c.name;
  }
}

TEST(DefaultWindowIcon, EqualsTheDecodedFirstImageOfTheIcon) {
  const auto file = icon_test::read_file(icons + "icon.ico");
  const auto entries = icon_test::read_ico(file);
  ASSERT_TRUE(entries.has_value()) << entries.error();
  ASSERT_FALSE(entries->empty());
  const auto first = icon_test::decode_png_rgba8(entries->front().image);
  ASSERT_TRUE(first.has_value()) << first.error();
  // 4096 bytes is 32 by 32 pixels at four bytes each.
  ASSERT_EQ(first->rgba.size(), 4096u);

  const auto icon = app::generated_context().default_window_icon;
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Both ranges were checked to be 4096 bytes long, so reading the second range from its start
  // alone stays within it; the reported offset divided by 4 gives the pixel.
  const auto mismatch = std::mismatch(icon.rgba.begin(), icon.rgba.end(), first->rgba.begin());
  EXPECT_EQ(mismatch.first, icon.rgba.end()) << "first differing byte " << (mismatch.first - icon.rgba.begin());
}

TEST(DefaultWindowIcon, IsAnEmblemOnATransparentBackgroundWithSoftEdges) {
  const auto px = app::window_icon_pixels();
  ASSERT_EQ(px.size(), 4096u);
  // Alpha is the fourth byte of the pixel at index 4 * (32 * y + x), with rows stored top first,
  // so (16, 2) is bytes 323 to 326.
  auto alpha = [&](int x, int y) { return px[4 * (32 * y + x) + 3]; };
  // Rows run top to bottom: corners are clear, the centre is opaque.
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  EXPECT_EQ(alpha(16, 16), 255);
  EXPECT_EQ(alpha(16, 2), 255);  // inside the disc, near the top
  int partial = 0;
  // Starts at byte 3 and steps by 4 to visit only alpha bytes, counting those strictly between 0
  // and 255.
  for (std::size_t i = 3; i < px.size(); i += 4) partial += px[i] != 0 && px[i] != 255;
  EXPECT_GT(partial, 0) << "no antialiased edge";

  // Straight alpha: the soft rim of the disc keeps the disc's full colour.
  const std::uint8_t* disc = &px[4 * (32 * 2 + 16)];
  int rim = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 32; ++x) {
      const std::uint8_t* p = &px[4 * (32 * y + x)];
      // Only the partly transparent pixels of the top four rows are compared, since those lie on
      // the disc's upper rim.
      if (p[3] == 0 || p[3] == 255) continue;
      ++rim;
      // Only the three colour bytes are compared; with premultiplied alpha these pixels would be
      // darker than the opaque reference.
      EXPECT_TRUE(std::equal(p, p + 3, disc)) << x << "," << y;
    }
  EXPECT_GT(rim, 0);
}
