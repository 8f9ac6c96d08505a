// Windows path components over UTF-16 text: splitting, rebuilding, and when "\\?\" may be dropped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace framewell_desktop::text::winpath {

enum class PrefixKind {
  None,
  Disk,          // C:
  Share,         // \\server\share
  Device,        // \\.\name
  Verbatim,      // \\?\name
  VerbatimShare, // \\?\UNC\server\share
  VerbatimDisk,  // \\?\C:
};

struct PathComponents {
  PrefixKind prefix_kind = PrefixKind::None;
  std::u16string prefix;  // exactly as written
  bool has_root = false;
  // Empty names are gone; "." survives only as the leading name of a relative path; ".." stays
  // except after an extended-length prefix, where it has already removed the name before it.
  std::vector<std::u16string> names;
};

PathComponents split_components(std::u16string_view path);

// The prefix as written, "\" for the root, the names joined by one "\" (no separator after a
// bare drive, none after the last name).
std::u16string join_components(const PathComponents& components);

// split_components followed by join_components.
std::u16string rebuild(std::u16string_view path);

// True when the rebuilt path is "\\?\" + drive letter + ":" (then "\" or the end), is at most 260
// units long, and every name could be written without the prefix and still mean the same file.
bool can_drop_extended_prefix(std::u16string_view rebuilt);

// True when the name could not stand in a path without the extended-length prefix.
bool name_needs_extended_prefix(std::u16string_view name);

// The rebuilt path, with "\\?\" dropped when that is safe.
std::u16string display_form(std::u16string_view path);

}  // namespace framewell_desktop::text::winpath
