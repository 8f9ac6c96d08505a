// The rules of the hold on a native window that need no window system: which title marks the
// window, the icon's pixels in the order the system's bitmaps want, and the size a window must grow to.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace framewell_desktop::webhost::engine {

// True when the title holds the token as a whole word: neither neighbour is an ASCII letter or
// digit, so "orvikwindow1x12" does not match a window titled "orvikwindow1x123". The token is
// ASCII; an empty token matches nothing.
bool title_holds_token(std::u16string_view title, std::string_view token);

// The RGBA pixels (straight alpha) as BGRA in the same row order, alpha unchanged; nullopt when
// the block is not exactly width * height * 4 bytes or the image is empty.
std::optional<std::vector<std::uint8_t>> bgra_from_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                        std::uint32_t height);

// What a page measures of itself: its inner size in CSS pixels and its device pixel ratio.
struct PageMetrics {
  double inner_width = 0, inner_height = 0, scale = 1;
};

// The whole window's minimum in window-system pixels that keeps the page's inner size at least
// `min_inner` CSS pixels: the minimum at the page's pixel ratio plus the window's frame (what the
// window's size exceeds the page's scaled inner size by, 0 to 400 pixels a side). nullopt when a
// size is outside 1 to 65536 pixels or the ratio outside (0, 16]: such figures are no measurement.
std::optional<std::pair<int, int>> minimum_window_size(std::pair<double, double> min_inner, PageMetrics page,
                                                       std::optional<std::pair<int, int>> window_size);

// The size the window must be given so that neither side is below the minimum; nullopt when it
// is large enough already.
std::optional<std::pair<int, int>> enlarged_to_minimum(std::pair<int, int> size, std::pair<int, int> minimum);

}  // namespace framewell_desktop::webhost::engine
