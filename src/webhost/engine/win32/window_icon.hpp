// A window icon made from RGBA pixels, for the Win32 hold on the browser's window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

namespace framewell_desktop::webhost::engine {

// An icon of the pixels (straight alpha, rows top to bottom), or null when the pixels do not form
// an image of that size or the system cannot make one. The caller destroys it with DestroyIcon.
HICON make_window_icon(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

}  // namespace framewell_desktop::webhost::engine
