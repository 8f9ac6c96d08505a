// Path rules on POSIX systems: the pure POSIX rule set of text/.
#include "os/path.hpp"

#include "text/posixpath.hpp"
#include "text/utf.hpp"

namespace framewell_desktop::os {

Path path_join(const Path& folder, std::string_view relative) { return text::posixpath::join(folder, relative); }

Path path_join_native(const Path& folder, NativeStringView relative) { return text::posixpath::join(folder, relative); }

std::optional<Path> path_parent(const Path& path) { return text::posixpath::parent(path); }

std::optional<Path> path_file_name(const Path& path) { return text::posixpath::file_name(path); }

std::string path_display_string(const Path& path) { return text::utf8_lossy(text::posixpath::display_form(path)); }

}  // namespace framewell_desktop::os
