// The X11 hold on the browser's windows: title, icon, class and minimum size, put back whenever
// the browser rewrites them (it sets its own title and icon on every navigation).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <thread>
#include <utility>

#include "os/env.hpp"
#include "webhost/engine/platform.hpp"

namespace framewell_desktop::webhost::engine {
namespace {

// Windows come and go under us; a request about a window that has just gone is no reason to end.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

// A lost connection (the X server ended) is reported by the decorator, not printed here. By
// default Xlib writes several lines and then ends the process at once, which would leave
// everything the program started running.
int quiet_io_error(Display*) { return 0; }

// Once the connection is lost Xlib sends nothing and no longer empties its request buffer, so a
// request that needs room there waits for it for ever. After the loss the hold asks nothing more
// of the connection, and no request of its own is larger than the buffer (16 KiB): the icon goes
// in pieces of this many values, 4 KiB each, every one after a flush.
constexpr std::size_t icon_piece = 1024;

class X11Decorator : public WindowDecorator {
 public:
  explicit X11Decorator(Display* display) : dpy_(display), name_(DisplayString(display)) {
    XSetErrorHandler(ignore_x_errors);
    XSetIOErrorHandler(quiet_io_error);
    // From here on every call on the lost connection returns at once with nothing, and the
    // program goes on to end in its own way.
    XSetIOErrorExitHandler(
        dpy_, [](Display*, void* self) { static_cast<X11Decorator*>(self)->lost_ = true; }, this);
    net_wm_name_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
    net_wm_icon_ = XInternAtom(dpy_, "_NET_WM_ICON", False);
    utf8_string_ = XInternAtom(dpy_, "UTF8_STRING", False);
  }
  // Closing a lost connection only frees it.
  ~X11Decorator() override { XCloseDisplay(dpy_); }

  void track(const std::string& label, const std::string& token, Decoration decoration) override {
    Tracked t;
    t.token = token;
    t.deco = std::move(decoration);
    if (!t.deco.icon_rgba.empty()) {
      // _NET_WM_ICON: width, height, then one ARGB value a pixel (non-premultiplied), each a CARDINAL.
      const auto& px = t.deco.icon_rgba;
      t.icon.push_back(t.deco.icon_width);
      t.icon.push_back(t.deco.icon_height);
      for (std::size_t i = 0; i + 3 < px.size(); i += 4)
        t.icon.push_back((static_cast<unsigned long>(px[i + 3]) << 24) | (static_cast<unsigned long>(px[i]) << 16) |
                         (static_cast<unsigned long>(px[i + 1]) << 8) | px[i + 2]);
    }
    windows_[label] = std::move(t);
  }

  void untrack(const std::string& label) override { windows_.erase(label); }

  bool found(const std::string& label) const override {
    auto it = windows_.find(label);
    return it != windows_.end() && it->second.xid != 0;
  }

  std::optional<std::pair<int, int>> window_size(const std::string& label) override {
    auto it = windows_.find(label);
    if (lost_ || it == windows_.end() || it->second.xid == 0) return std::nullopt;
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy_, it->second.xid, &attrs)) return std::nullopt;
    return std::pair{attrs.width, attrs.height};
  }

  void set_min_size(const std::string& label, std::pair<int, int> size) override {
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    it->second.deco.min_size = size;
    apply(it->second);
  }

  std::optional<std::string> lost() override {
    // Reading is what finds the connection closed.
    if (!lost_) XPending(dpy_);
    if (!lost_) return std::nullopt;
    return "lost the connection to the X display \"" + name_ + "\"";
  }

  void pump() override {
    for (auto& [label, t] : windows_)
      if (t.xid == 0) search(t);
    while (!lost_ && XPending(dpy_) > 0) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      for (auto& [label, t] : windows_) {
        if (t.xid == 0 || ev.xany.window != t.xid) continue;
        if (ev.type == DestroyNotify) t.xid = 0;
        else if (ev.type == PropertyNotify) apply(t);
      }
    }
  }

 private:
  struct Tracked {
    std::string token;
    Decoration deco;
    std::vector<unsigned long> icon;
    Window xid = 0;
  };

  std::optional<std::string> text_property(Window w, Atom property, Atom type) {
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, w, property, 0, 65536, False, type, &actual, &format, &count, &after, &data) != Success)
      return std::nullopt;
    std::optional<std::string> out;
    if (data != nullptr && actual == type && format == 8) out = std::string(reinterpret_cast<char*>(data), count);
    if (data != nullptr) XFree(data);
    return out;
  }

  // The token names the browser's process and the window's number, so it alone tells the window
  // (the process that owns the window may be a child of the one we started, behind a wrapper).
  bool matches(Window w, const Tracked& t) {
    // The class that the browser derives from the window's first address holds the token until
    // the window is found and given the application's class; the title holds it only until the
    // first navigation, which waits for the window to be found.
    if (auto cls = current_class(w); cls && cls->first.find(t.token) != std::string::npos) return true;
    auto name = text_property(w, net_wm_name_, utf8_string_);
    if (!name) name = text_property(w, XA_WM_NAME, utf8_string_);
    if (!name) name = text_property(w, XA_WM_NAME, XA_STRING);
    return name && *name == t.token;
  }

  // Top-level windows sit under the root, or one level deeper under a window manager's frame.
  Window find_in(Window parent, const Tracked& t, int depth) {
    Window root_return, parent_return;
    Window* children = nullptr;
    unsigned int count = 0;
    if (lost_ || !XQueryTree(dpy_, parent, &root_return, &parent_return, &children, &count)) return 0;
    Window hit = 0;
    for (unsigned int i = 0; i < count && hit == 0 && !lost_; ++i)
      if (matches(children[i], t)) hit = children[i];
    for (unsigned int i = 0; i < count && hit == 0 && depth > 0 && !lost_; ++i) hit = find_in(children[i], t, depth - 1);
    if (children != nullptr) XFree(children);
    return hit;
  }

  void search(Tracked& t) {
    const Window w = find_in(DefaultRootWindow(dpy_), t, 2);
    if (w == 0 || lost_) return;
    t.xid = w;
    XSelectInput(dpy_, w, PropertyChangeMask | StructureNotifyMask);
    apply(t);
  }

  // The window's WM_CLASS as (instance, class); nullopt when it has none.
  std::optional<std::pair<std::string, std::string>> current_class(Window w) {
    XClassHint hint{};
    if (!XGetClassHint(dpy_, w, &hint)) return std::nullopt;
    std::pair<std::string, std::string> out{hint.res_name != nullptr ? hint.res_name : "",
                                            hint.res_class != nullptr ? hint.res_class : ""};
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    return out;
  }

  // Writes each property only when it differs, so our own change notices end here. A step whose
  // reading found the connection lost writes nothing.
  void apply(Tracked& t) {
    if (t.xid == 0 || lost_) return;
    // The browser names an app window's class after its first address, which is our placeholder;
    // a taskbar would group and name the window by that.
    if (!t.deco.class_instance.empty() && !t.deco.class_name.empty()) {
      const std::pair<std::string, std::string> wanted{t.deco.class_instance, t.deco.class_name};
      if (current_class(t.xid) != wanted && !lost_) {
        XClassHint hint{};
        hint.res_name = const_cast<char*>(wanted.first.c_str());
        hint.res_class = const_cast<char*>(wanted.second.c_str());
        XSetClassHint(dpy_, t.xid, &hint);
      }
    }
    const std::string& title = t.deco.title;
    const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
    if (text_property(t.xid, net_wm_name_, utf8_string_) != title && !lost_)
      XChangeProperty(dpy_, t.xid, net_wm_name_, utf8_string_, 8, PropModeReplace, bytes, static_cast<int>(title.size()));
    if (text_property(t.xid, XA_WM_NAME, utf8_string_) != title && !lost_)
      XChangeProperty(dpy_, t.xid, XA_WM_NAME, utf8_string_, 8, PropModeReplace, bytes, static_cast<int>(title.size()));
    if (!t.icon.empty() && current_icon(t.xid) != t.icon) write_icon(t.xid, t.icon);
    if (t.deco.min_size && !lost_) {
      XSizeHints hints{};
      long supplied = 0;
      XGetWMNormalHints(dpy_, t.xid, &hints, &supplied);
      const auto [w, h] = *t.deco.min_size;
      if (!lost_ && (!(hints.flags & PMinSize) || hints.min_width != w || hints.min_height != h)) {
        hints.flags |= PMinSize;
        hints.min_width = w;
        hints.min_height = h;
        XSetWMNormalHints(dpy_, t.xid, &hints);
      }
    }
    XFlush(dpy_);
  }

  void write_icon(Window w, const std::vector<unsigned long>& icon) {
    for (std::size_t at = 0; at < icon.size(); at += icon_piece) {
      XFlush(dpy_);
      if (lost_) return;
      XChangeProperty(dpy_, w, net_wm_icon_, XA_CARDINAL, 32, at == 0 ? PropModeReplace : PropModeAppend,
                      reinterpret_cast<const unsigned char*>(icon.data() + at),
                      static_cast<int>(std::min(icon_piece, icon.size() - at)));
    }
  }

  std::vector<unsigned long> current_icon(Window w) {
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(dpy_, w, net_wm_icon_, 0, 1 << 20, False, XA_CARDINAL, &actual, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 32) {
      // Xlib hands 32-bit items back as sign-extended longs; compare them as the 32 bits they are.
      auto* values = reinterpret_cast<unsigned long*>(data);
      for (unsigned long i = 0; i < count; ++i) out.push_back(values[i] & 0xFFFFFFFFul);
    }
    if (data != nullptr) XFree(data);
    return out;
  }

  Display* dpy_;
  std::string name_;
  bool lost_ = false;
  Atom net_wm_name_, net_wm_icon_, utf8_string_;
  std::map<std::string, Tracked> windows_;
};

}  // namespace

std::expected<std::unique_ptr<WindowDecorator>, std::string> open_window_system() {
  auto display = os::env_var("DISPLAY");
  if (!display || display->empty()) return std::unexpected(std::string("the DISPLAY variable is not set"));
  // A busy server now and then turns a connection away; a second try a moment later gets in.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (Display* dpy = XOpenDisplay(nullptr)) return std::make_unique<X11Decorator>(dpy);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::unexpected("cannot open the X display \"" + *display + "\"");
}

}  // namespace framewell_desktop::webhost::engine
