// Rules of the hold on the browser's native window that need no window system.
#include "webhost/engine/window_hold.hpp"

#include <algorithm>

namespace framewell_desktop::webhost::engine {
namespace {

bool is_word_unit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

}  // namespace

bool title_holds_token(std::u16string_view title, std::string_view token) {
  if (token.empty() || token.size() > title.size()) return false;
  for (std::size_t at = 0; at + token.size() <= title.size(); ++at) {
    bool same = true;
    for (std::size_t i = 0; i < token.size() && same; ++i)
      same = title[at + i] == static_cast<char16_t>(static_cast<unsigned char>(token[i]));
    if (!same) continue;
    const bool open_before = at == 0 || !is_word_unit(title[at - 1]);
    const std::size_t end = at + token.size();
    const bool open_after = end == title.size() || !is_word_unit(title[end]);
    if (open_before && open_after) return true;
  }
  return false;
}

std::optional<std::vector<std::uint8_t>> bgra_from_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                        std::uint32_t height) {
  // Checked by division: the product of two large sides wraps around even in 64 bits, and could
  // land on the block's size (2^31 x 2^31 pixels make 0 bytes).
  if (width == 0 || height == 0 || rgba.size() % 4 != 0) return std::nullopt;
  const std::size_t pixels = rgba.size() / 4;
  if (pixels % width != 0 || pixels / width != height) return std::nullopt;
  std::vector<std::uint8_t> out(rgba.size());
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    out[i] = rgba[i + 2];
    out[i + 1] = rgba[i + 1];
    out[i + 2] = rgba[i];
    out[i + 3] = rgba[i + 3];
  }
  return out;
}

std::optional<std::pair<int, int>> enlarged_to_minimum(std::pair<int, int> size, std::pair<int, int> minimum) {
  if (size.first >= minimum.first && size.second >= minimum.second) return std::nullopt;
  return std::pair{std::max(size.first, minimum.first), std::max(size.second, minimum.second)};
}

}  // namespace framewell_desktop::webhost::engine
