// POSIX path text of the Linux port: the display form is a fixed point with no empty or "."
// names, the plain text form only repairs encoding, and parent and last name put together give
// the path back.
#include <cstdint>
#include <string>

#include "os/native.hpp"
#include "os/path.hpp"
#include "support/check.hpp"
#include "support/input.hpp"
#include "text/posixpath.hpp"
#include "text/utf.hpp"

namespace posixpath = framewell_desktop::text::posixpath;
using framewell_desktop::os::path_display_string;
using framewell_desktop::os::to_utf8_lossy;

namespace {

void check_text_forms(const std::string& path) {
  const std::string shown = path_display_string(path);
  const auto context = [&] { return "path: " + fwfuzz::printable(path) + "\nshown: " + fwfuzz::printable(shown); };
  FW_FUZZ_CHECK(framewell_desktop::text::is_valid_utf8(shown), context());
  FW_FUZZ_CHECK(path_display_string(shown) == shown, context());
  FW_FUZZ_CHECK(shown.find("//") == std::string::npos, context());
  FW_FUZZ_CHECK(shown.find("/./") == std::string::npos && !shown.ends_with("/."), context());
  FW_FUZZ_CHECK(shown == "/" || !shown.ends_with("/"), context());
  FW_FUZZ_CHECK(shown.starts_with("/") == path.starts_with("/"), context());
  // ".." is kept: without the file system it cannot be resolved.
  FW_FUZZ_CHECK(path.find("..") != std::string::npos || shown.find("..") == std::string::npos, context());

  const std::string plain = to_utf8_lossy(path);
  FW_FUZZ_CHECK(framewell_desktop::text::is_valid_utf8(plain), context());
  if (framewell_desktop::text::is_valid_utf8(path)) FW_FUZZ_CHECK(plain == path, context());
}

void check_parent_and_name(const std::string& path) {
  const auto parent = posixpath::parent(path);
  const auto name = posixpath::file_name(path);
  const auto context = [&] { return "path: " + fwfuzz::printable(path); };
  if (parent) FW_FUZZ_CHECK(path.starts_with(*parent) && parent->size() < path.size(), context());
  if (!name) return;
  FW_FUZZ_CHECK(parent.has_value(), context());
  FW_FUZZ_CHECK(!name->empty() && *name != "." && *name != ".." && name->find('/') == std::string::npos, context());
  const std::string joined = posixpath::join(*parent, *name);
  FW_FUZZ_CHECK(path_display_string(joined) == path_display_string(path),
                context() + "\nparent: " + fwfuzz::printable(*parent) + "\nname: " + fwfuzz::printable(*name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Several paths per input, separated by a zero byte, which no path can hold.
  std::string_view rest = fwfuzz::as_text(data, size);
  for (;;) {
    const auto end = rest.find('\0');
    const std::string path(rest.substr(0, end));
    check_text_forms(path);
    check_parent_and_name(path);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return 0;
}
