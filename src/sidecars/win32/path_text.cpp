// Text forms of Windows paths: rebuilt by the Windows component rules, or converted as they are.
#include "sidecars/data_dir.hpp"

#include "text/utf.hpp"
#include "text/winpath_components.hpp"

namespace framewell_desktop {
namespace {
std::u16string_view units(const os::Path& path) {
  return {reinterpret_cast<const char16_t*>(path.data()), path.size()};
}
}  // namespace

std::string path_display_string(os::Path path) {
  return text::utf16_to_utf8_lossy(text::winpath::display_form(units(path)));
}

std::string path_to_string(const os::Path& path) { return text::utf16_to_utf8_lossy(units(path)); }

}  // namespace framewell_desktop
