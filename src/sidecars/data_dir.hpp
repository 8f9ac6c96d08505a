// The shell's data folder and the text forms of paths handed to the sidecars or shown.
#pragma once

#include <expected>
#include <string>

#include "os/native.hpp"
#include "webhost/app.hpp"

namespace framewell_desktop {

// FRAMEWELL_DATA_DIR whenever it exists, else the roaming application-data folder joined with
// the application identifier; the failure text is the host's description ("unknown path").
std::expected<os::Path, std::string> resolve_data_dir(const webhost::AppHandle& app);

// The path rebuilt from its components, the extended-length prefix dropped when safe, and
// ill-formed parts replaced by U+FFFD.
std::string path_display_string(os::Path path);

// The path as text, ill-formed parts replaced by U+FFFD, nothing else changed.
std::string path_to_string(const os::Path& path);

}  // namespace framewell_desktop
