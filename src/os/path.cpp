// Platform path rules, delegating to the pure rule sets in text/.
#include "os/path.hpp"

#ifdef _WIN32
#include "text/utf.hpp"
#include "text/winpath.hpp"
#else
#include "text/posixpath.hpp"
#endif

namespace framewell_desktop::os {

#ifdef _WIN32
namespace {
// The winpath rules work on UTF-16, so the wchar_t units are viewed as char16_t rather than
// converted.
std::u16string_view u16(NativeStringView p) { return {reinterpret_cast<const char16_t*>(p.data()), p.size()}; }
Path native(const std::u16string& s) { return Path(s.begin(), s.end()); }
// A nullopt from the rule set stays nullopt, and any other result is copied back into a wchar_t
// Path.
std::optional<Path> native(const std::optional<std::u16string>& s) {
  if (!s) return std::nullopt;
  return native(*s);
}
}  // namespace
// Only the relative part is converted from UTF-8. The listed-name variant below skips that
// conversion, so names that are not valid Unicode survive the join.
Path path_join(const Path& folder, std::string_view relative) {
  return native(text::winpath::join(u16(folder), text::utf8_to_utf16(relative)));
}
Path path_join_native(const Path& folder, NativeStringView relative) {
  return native(text::winpath::join(u16(folder), u16(relative)));
}
std::optional<Path> path_parent(const Path& path) { return native(text::winpath::parent(u16(path))); }
std::optional<Path> path_file_name(const Path& path) { return native(text::winpath::file_name(u16(path))); }
#else
// Both joins are the same call here because native text and UTF-8 text are both bytes.
Path path_join(const Path& folder, std::string_view relative) { return text::posixpath::join(folder, relative); }
Path path_join_native(const Path& folder, NativeStringView relative) {
  return text::posixpath::join(folder, relative);
}
std::optional<Path> path_parent(const Path& path) { return text::posixpath::parent(path); }
std::optional<Path> path_file_name(const Path& path) { return text::posixpath::file_name(path); }
#endif

}  // namespace framewell_desktop::os
