// The Win32 hold on the browser's windows: title, icon and minimum size, put back whenever the
// browser changes them (it sets its own title and icon on every navigation).
#include <windows.h>

#include <chrono>
#include <cstring>
#include <map>
#include <vector>

#include "os/native.hpp"
#include "os/win32/utf16.hpp"
#include "webhost/engine/platform.hpp"
#include "webhost/engine/win32/window_icon.hpp"
#include "webhost/engine/window_hold.hpp"

namespace framewell_desktop::webhost::engine {

HICON make_window_icon(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  auto bgra = bgra_from_rgba(rgba, width, height);
  if (!bgra) return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(width);
  header.bV5Height = -static_cast<LONG>(height);  // negative: rows run top to bottom
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  if (color == nullptr || bits == nullptr) {
    if (color != nullptr) DeleteObject(color);
    return nullptr;
  }
  std::memcpy(bits, bgra->data(), bgra->size());
  GdiFlush();
  // With a 32-bit colour bitmap the system draws by its alpha; an all-zero AND mask keeps every
  // pixel's own alpha in charge. Monochrome rows are padded to 16 bits.
  const std::vector<std::uint8_t> zeros(static_cast<std::size_t>((width + 15) / 16 * 2) * height, 0);
  HBITMAP mask = CreateBitmap(static_cast<int>(width), static_cast<int>(height), 1, 1, zeros.data());
  HICON icon = nullptr;
  if (mask != nullptr) {
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask;
    info.hbmColor = color;
    icon = CreateIconIndirect(&info);
    DeleteObject(mask);
  }
  DeleteObject(color);
  return icon;
}

namespace {

// How often the hold looks at the windows: often enough that the browser's own title or icon is
// gone before anyone notices, rarely enough to cost nothing on an idle turn of the loop.
constexpr auto check_interval = std::chrono::milliseconds(50);
// A browser busy with something else answers the icon question late; skip that turn instead.
constexpr UINT message_timeout_ms = 100;

// Sizes are read and set in the screen's own pixels, which is what the page's device pixel ratio
// maps to; a process unaware of scaling would otherwise see scaled figures for the browser's window.
class PhysicalPixels {
 public:
  PhysicalPixels() : old_(SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
    if (old_ == nullptr) old_ = SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
  }
  ~PhysicalPixels() {
    if (old_ != nullptr) SetThreadDpiAwarenessContext(old_);
  }
  PhysicalPixels(const PhysicalPixels&) = delete;
  PhysicalPixels& operator=(const PhysicalPixels&) = delete;

 private:
  DPI_AWARENESS_CONTEXT old_;
};

std::optional<std::pair<int, int>> outer_size(HWND hwnd) {
  PhysicalPixels physical;
  RECT r{};
  if (!GetWindowRect(hwnd, &r)) return std::nullopt;
  return std::pair{static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top)};
}

class Win32Decorator : public WindowDecorator {
 public:
  Win32Decorator() = default;
  ~Win32Decorator() override {
    for (auto& [label, t] : windows_) release(t);
  }
  Win32Decorator(const Win32Decorator&) = delete;
  Win32Decorator& operator=(const Win32Decorator&) = delete;

  void track(const std::string& label, const std::string& token, Decoration decoration) override {
    untrack(label);
    Tracked& t = windows_[label];
    t.token = token;
    t.title = os::from_utf8(decoration.title);
    t.min_size = decoration.min_size;
    // An image that cannot be made leaves the browser's own icon in place.
    if (!decoration.icon_rgba.empty())
      t.icon = make_window_icon(decoration.icon_rgba, decoration.icon_width, decoration.icon_height);
    // The next pump looks for the new window at once.
    last_check_ = {};
  }

  void untrack(const std::string& label) override {
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    release(it->second);
    windows_.erase(it);
  }

  bool found(const std::string& label) const override {
    auto it = windows_.find(label);
    return it != windows_.end() && it->second.hwnd != nullptr && IsWindow(it->second.hwnd);
  }

  // The outer size, frame included: the measure that the minimum is held against.
  std::optional<std::pair<int, int>> window_size(const std::string& label) override {
    auto it = windows_.find(label);
    if (it == windows_.end() || !alive(it->second)) return std::nullopt;
    return outer_size(it->second.hwnd);
  }

  void set_min_size(const std::string& label, std::pair<int, int> size) override {
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    it->second.min_size = size;
    if (alive(it->second)) hold_size(it->second);
  }

  void pump() override {
    if (windows_.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_check_ < check_interval) return;
    last_check_ = now;
    std::vector<Tracked*> looked_for;
    for (auto& [label, t] : windows_) {
      if (alive(t)) hold(t);
      else if (!t.gone) looked_for.push_back(&t);
    }
    if (!looked_for.empty()) search(looked_for);
  }

 private:
  struct Tracked {
    std::string token;
    std::wstring title;
    HICON icon = nullptr;
    std::optional<std::pair<int, int>> min_size;
    HWND hwnd = nullptr;
    bool gone = false;  // found once and destroyed since: its token title will not come back
  };

  static void release(Tracked& t) {
    if (t.icon != nullptr) DestroyIcon(t.icon);
    t.icon = nullptr;
  }

  static bool alive(Tracked& t) {
    if (t.hwnd == nullptr) return false;
    if (IsWindow(t.hwnd)) return true;
    t.hwnd = nullptr;
    t.gone = true;
    return false;
  }

  // One walk over the top-level windows serves every window still looked for.
  static void search(std::vector<Tracked*>& looked_for) {
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
          if (!IsWindowVisible(hwnd)) return TRUE;
          DWORD pid = 0;
          GetWindowThreadProcessId(hwnd, &pid);
          if (pid == GetCurrentProcessId()) return TRUE;
          wchar_t text[256];
          const int length = GetWindowTextW(hwnd, text, static_cast<int>(std::size(text)));
          if (length <= 0) return TRUE;
          const std::u16string title = os::to_utf16_units(std::wstring_view(text, static_cast<std::size_t>(length)));
          for (Tracked* t : *reinterpret_cast<std::vector<Tracked*>*>(param))
            if (t->hwnd == nullptr && title_holds_token(title, t->token)) t->hwnd = hwnd;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&looked_for));
    for (Tracked* t : looked_for)
      if (t->hwnd != nullptr) hold(*t);
  }

  static void hold(Tracked& t) {
    hold_title(t);
    hold_icon(t);
    hold_size(t);
  }

  // Reading another process's window text costs no message to it; the buffer is one unit longer
  // than the title, so any longer text differs too.
  static void hold_title(Tracked& t) {
    std::wstring current(t.title.size() + 2, L'\0');
    const int length = GetWindowTextW(t.hwnd, current.data(), static_cast<int>(current.size()));
    current.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    // Sent with a time-out, like the icon: a hung browser must not stall the shell's loop.
    if (current != t.title)
      SendMessageTimeoutW(t.hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.title.c_str()),
                          SMTO_ABORTIFHUNG | SMTO_NORMAL, message_timeout_ms, nullptr);
  }

  static void hold_icon(Tracked& t) {
    if (t.icon == nullptr) return;
    for (const WPARAM which : {WPARAM{ICON_BIG}, WPARAM{ICON_SMALL}}) {
      DWORD_PTR current = 0;
      if (!SendMessageTimeoutW(t.hwnd, WM_GETICON, which, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL, message_timeout_ms,
                               &current))
        return;
      if (reinterpret_cast<HICON>(current) != t.icon)
        SendMessageTimeoutW(t.hwnd, WM_SETICON, which, reinterpret_cast<LPARAM>(t.icon), SMTO_ABORTIFHUNG | SMTO_NORMAL,
                            message_timeout_ms, nullptr);
    }
  }

  static void hold_size(Tracked& t) {
    // A minimised window has the size of its button; a maximised one the size of the screen,
    // which the user chose.
    if (!t.min_size || IsIconic(t.hwnd) || IsZoomed(t.hwnd)) return;
    PhysicalPixels physical;
    RECT r{};
    if (!GetWindowRect(t.hwnd, &r)) return;
    const auto grown = enlarged_to_minimum({r.right - r.left, r.bottom - r.top}, *t.min_size);
    if (grown)
      SetWindowPos(t.hwnd, nullptr, 0, 0, grown->first, grown->second, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  std::map<std::string, Tracked> windows_;
  std::chrono::steady_clock::time_point last_check_{};
};

}  // namespace

std::expected<std::unique_ptr<WindowDecorator>, std::string> open_window_system() {
  return std::make_unique<Win32Decorator>();
}

}  // namespace framewell_desktop::webhost::engine
