// Path rules on Windows: the pure Windows rule set of text/ over the path's UTF-16 units.
#include "os/path.hpp"

#include "os/win32/utf16.hpp"
#include "text/utf.hpp"
#include "text/winpath.hpp"
#include "text/winpath_components.hpp"

namespace framewell_desktop::os {

// Each path function converts the wchar_t path to UTF-16 units, applies the text::winpath rule,
// and converts the result back. Here the relative part arrives as UTF-8.
Path path_join(const Path& folder, std::string_view relative) {
  return to_wide_units(text::winpath::join(to_utf16_units(folder), text::utf8_to_utf16(relative)));
}

Path path_join_native(const Path& folder, NativeStringView relative) {
  return to_wide_units(text::winpath::join(to_utf16_units(folder), to_utf16_units(relative)));
}

// When the rule finds no parent, the result is nullopt and no conversion happens.
std::optional<Path> path_parent(const Path& path) {
  auto parent = text::winpath::parent(to_utf16_units(path));
  if (!parent) return std::nullopt;
  return to_wide_units(*parent);
}

std::optional<Path> path_file_name(const Path& path) {
  auto name = text::winpath::file_name(to_utf16_units(path));
  if (!name) return std::nullopt;
  return to_wide_units(*name);
}

// The lossy conversion means a path with unpaired surrogates still gets a printable form.
std::string path_display_string(const Path& path) {
  return text::utf16_to_utf8_lossy(text::winpath::display_form(to_utf16_units(path)));
}

}  // namespace framewell_desktop::os
