// Path joining and splitting by the platform's rules (Windows rules on Windows, POSIX on Linux).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "os/native.hpp"

namespace framewell_desktop::os {

// The folder joined with a relative UTF-8 text, nothing normalised or made absolute.
Path path_join(const Path& folder, std::string_view relative);
// The same with native text, for names that need not be valid Unicode (listed entries).
Path path_join_native(const Path& folder, NativeStringView relative);
// The path without its last name; nullopt when it is empty or only a prefix and/or root.
std::optional<Path> path_parent(const Path& path);
// The last name; nullopt when the path ends in a prefix, a root or "..".
std::optional<Path> path_file_name(const Path& path);

// The path rebuilt from its components (empty and "." names gone; on Windows the extended-length
// prefix dropped when that is safe) as UTF-8 text, ill-formed parts replaced by U+FFFD. The
// path's text unchanged is to_utf8_lossy.
std::string path_display_string(const Path& path);

}  // namespace framewell_desktop::os
