// A small, independent PNG reader for the icon tests: zlib inflate, CRC and Adler checks,
// 8-bit RGBA only, with the five row filters.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace icon_test {

struct DecodedImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom, as stored (straight alpha)
};

std::expected<std::vector<std::uint8_t>, std::string> inflate_zlib(std::span<const std::uint8_t> stream);
std::expected<DecodedImage, std::string> decode_png_rgba8(std::span<const std::uint8_t> file);

struct IcoEntry {
  int width, height;  // as the directory records them (0 means 256)
  int planes, bit_count;
  std::span<const std::uint8_t> image;
};
std::expected<std::vector<IcoEntry>, std::string> read_ico(std::span<const std::uint8_t> file);

std::vector<std::uint8_t> read_file(const std::string& path);

}  // namespace icon_test
