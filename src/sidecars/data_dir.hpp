// The shell's data folder.
#pragma once

#include <expected>
#include <string>

#include "os/native.hpp"
#include "webhost/app.hpp"

namespace framewell_desktop {

// FRAMEWELL_DATA_DIR whenever it exists, else the roaming application-data folder joined with
// the application identifier; the failure text is the host's description ("unknown path").
std::expected<os::Path, std::string> resolve_data_dir(const webhost::AppHandle& app);

}  // namespace framewell_desktop
