// POSIX path rules for the Linux port, as pure functions over byte strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace framewell_desktop::text::posixpath {

// One "/" between folder and text unless the folder is empty or ends in "/".
std::string join(std::string_view folder, std::string_view relative);

// The path without its last name; nullopt for "/" and the empty path; "" for a single name.
std::optional<std::string> parent(std::string_view path);

// The last name, or nullopt when the path ends in "/" alone, "." or "..".
std::optional<std::string> file_name(std::string_view path);

}  // namespace framewell_desktop::text::posixpath
