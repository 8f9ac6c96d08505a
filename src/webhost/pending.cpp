// Folder operations of the host whose platform forms are still to come.
#include "webhost/app_core.hpp"

namespace framewell_desktop::webhost {

}  // namespace framewell_desktop::webhost
