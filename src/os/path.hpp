// Path joining and splitting by the platform's rules (Windows rules on Windows, POSIX on Linux).
#pragma once

#include <optional>
#include <string_view>

#include "os/native.hpp"

namespace framewell_desktop::os {

// The folder joined with a relative UTF-8 text, nothing normalised or made absolute.
Path path_join(const Path& folder, std::string_view relative);
std::optional<Path> path_parent(const Path& path);
std::optional<Path> path_file_name(const Path& path);

}  // namespace framewell_desktop::os
