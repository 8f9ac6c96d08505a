// Windows path rules as pure functions over UTF-16 text, usable and testable on every target.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace framewell_desktop::text::winpath {

bool is_separator(char16_t c);

// Joins a folder with a relative text: one "\" between them unless the folder is empty or ends
// in "\" or "/"; a bare drive ("C:") takes the text directly; otherwise the text keeps its "/".
// An extended-length ("\\?\") folder gets the relative text's parts joined with "\": the system
// does not interpret "/", "." or ".." after that prefix, so empty and "." parts are left out and
// ".." takes away the name before it (never the prefix or root).
std::u16string join(std::u16string_view folder, std::u16string_view relative);

// The parent folder (the path without its last name), or nullopt when the path is empty or is
// only a prefix and/or root. A single relative name has the empty path as its parent. A "."
// name after the first component is not a name of its own: "a\." has the parent "".
std::optional<std::u16string> parent(std::u16string_view path);

// The last name of the path, or nullopt when it ends in a prefix, a root or "..".
std::optional<std::u16string> file_name(std::u16string_view path);

}  // namespace framewell_desktop::text::winpath
