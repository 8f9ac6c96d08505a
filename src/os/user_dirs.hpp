// The current user's folders for application files, named by the system and never created here.
#pragma once

#include <optional>

#include "os/native.hpp"

namespace framewell_desktop::os {

// Roaming application data: the RoamingAppData known folder on Windows; on Linux
// $XDG_DATA_HOME when it is an absolute path, else ".local/share" in the home folder.
// nullopt when the system cannot name it.
std::optional<Path> user_data_dir();

// Local application data (caches): the LocalAppData known folder on Windows; on Linux
// $XDG_CACHE_HOME when it is an absolute path, else ".cache" in the home folder.
std::optional<Path> user_local_data_dir();

}  // namespace framewell_desktop::os
