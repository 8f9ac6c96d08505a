// POSIX path rules for the Linux port, as pure functions over byte strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace framewell_desktop::text::posixpath {

// One "/" between folder and text unless the folder is empty or ends in "/"; the text follows
// as written, nothing normalised.
std::string join(std::string_view folder, std::string_view relative);

// The path without its last name; nullopt for the empty path and for a root ("/", "//").
// A single relative name has the empty path as its parent; a "." name after the first
// component is not a name of its own ("a/." has the parent "").
std::optional<std::string> parent(std::string_view path);

// The last name, or nullopt when the path is empty, a root, or ends in "..", or is ".".
std::optional<std::string> file_name(std::string_view path);

// The path rebuilt from its parts: "/" for a root, then the names that parent and file_name
// see, joined by one "/" (empty and "." names gone, a leading "." and every ".." kept).
std::string display_form(std::string_view path);

}  // namespace framewell_desktop::text::posixpath
