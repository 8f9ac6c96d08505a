// Rules of the hold on the browser's native window that need no window system.
#include "webhost/engine/window_hold.hpp"

#include <algorithm>
#include <cmath>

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

std::optional<std::pair<int, int>> minimum_window_size(std::pair<double, double> min_inner, PageMetrics page,
                                                       std::optional<std::pair<int, int>> window_size) {
  constexpr double max_side = 65536, max_scale = 16;
  constexpr long long max_frame = 400;
  // Written so that NaN fails every test too.
  const auto side = [&](double v) { return v >= 1 && v <= max_side; };
  if (!side(min_inner.first) || !side(min_inner.second) || !side(page.inner_width) || !side(page.inner_height) ||
      !(page.scale > 0 && page.scale <= max_scale))
    return std::nullopt;
  // Within these bounds every scaled side is at most 2^20: the sums below fit an int.
  const auto frame = [&](int window, double inner) {
    return static_cast<int>(std::clamp(window - std::llround(inner * page.scale), 0LL, max_frame));
  };
  const int frame_w = window_size ? frame(window_size->first, page.inner_width) : 0;
  const int frame_h = window_size ? frame(window_size->second, page.inner_height) : 0;
  return std::pair{static_cast<int>(std::lround(min_inner.first * page.scale)) + frame_w,
                   static_cast<int>(std::lround(min_inner.second * page.scale)) + frame_h};
}

std::optional<std::pair<int, int>> enlarged_to_minimum(std::pair<int, int> size, std::pair<int, int> minimum) {
  if (size.first >= minimum.first && size.second >= minimum.second) return std::nullopt;
  return std::pair{std::max(size.first, minimum.first), std::max(size.second, minimum.second)};
}

}  // namespace framewell_desktop::webhost::engine
