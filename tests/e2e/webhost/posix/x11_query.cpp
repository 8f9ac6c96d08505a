// Reads a native X11 window's title, size hints and icon for the real-browser tests.
#include "x11_query.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace framewell_desktop::browser_test {

// Each call opens and closes its own display connection. Only direct children of the root window
// are searched, and the first one whose _NET_WM_NAME equals the title wins.
std::optional<XWindowFacts> find_window_titled(const std::string& title) {
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return std::nullopt;
  std::optional<XWindowFacts> out;
  Window root_r, parent_r, *children = nullptr;
  unsigned int count = 0;
  XQueryTree(dpy, DefaultRootWindow(dpy), &root_r, &parent_r, &children, &count);
  const Atom net_name = XInternAtom(dpy, "_NET_WM_NAME", False);
  const Atom net_icon = XInternAtom(dpy, "_NET_WM_ICON", False);
  // The length argument counts 32-bit units, so up to 16 KiB of text is read. Data in any format
  // other than 8-bit yields an empty string, as does a failed read.
  auto text = [&](Window w, Atom prop) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string s;
    if (XGetWindowProperty(dpy, w, prop, 0, 4096, False, AnyPropertyType, &type, &format, &n, &after, &data) ==
            Success &&
        data != nullptr) {
      if (format == 8) s.assign(reinterpret_cast<char*>(data), n);
      XFree(data);
    }
    return s;
  };
  for (unsigned int i = 0; i < count && !out; ++i) {
    if (text(children[i], net_name) != title) continue;
    XWindowFacts f;
    f.net_name = text(children[i], net_name);
    f.name = text(children[i], XA_WM_NAME);
    XSizeHints hints{};
    long supplied = 0;
    // The minimum size is copied only when the PMinSize flag is set; otherwise both fields keep
    // their -1 defaults.
    if (XGetWMNormalHints(dpy, children[i], &hints, &supplied) && (hints.flags & PMinSize)) {
      f.min_width = hints.min_width;
      f.min_height = hints.min_height;
    }
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    // Only three cardinals are read. Xlib hands back 32-bit property items as longs, so they are
    // read as unsigned long. Under the _NET_WM_ICON layout these are the first icon's width, its
    // height and its first pixel.
    if (XGetWindowProperty(dpy, children[i], net_icon, 0, 3, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
            Success &&
        data != nullptr) {
      auto* v = reinterpret_cast<unsigned long*>(data);
      f.icon_head.assign(v, v + n);
      XFree(data);
    }
    out = f;
  }
  // The child list is freed only when XQueryTree allocated one.
  if (children != nullptr) XFree(children);
  XCloseDisplay(dpy);
  return out;
}

// Each top-level window becomes "[WM_NAME | _NET_WM_NAME] ", with either part left empty when that
// property is absent.
std::string describe_top_level_windows() {
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return "(no display)";
  Window root_r, parent_r, *children = nullptr;
  unsigned int count = 0;
  XQueryTree(dpy, DefaultRootWindow(dpy), &root_r, &parent_r, &children, &count);
  std::string out;
  for (unsigned int i = 0; i < count; ++i) {
    char* name = nullptr;
    XFetchName(dpy, children[i], &name);
    XTextProperty prop;
    std::string net;
    if (XGetTextProperty(dpy, children[i], &prop, XInternAtom(dpy, "_NET_WM_NAME", False)) && prop.value != nullptr) {
      net.assign(reinterpret_cast<char*>(prop.value), prop.nitems);
      XFree(prop.value);
    }
    out += "[" + std::string(name != nullptr ? name : "") + " | " + net + "] ";
    if (name != nullptr) XFree(name);
  }
  if (children != nullptr) XFree(children);
  XCloseDisplay(dpy);
  return out;
}

}  // namespace framewell_desktop::browser_test
