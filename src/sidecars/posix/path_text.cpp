// Text forms of POSIX paths: "/" separates, empty and "." names go, ".." stays, no prefix.
#include "sidecars/data_dir.hpp"

#include "text/utf.hpp"

namespace framewell_desktop {

std::string path_display_string(os::Path path) {
  std::string rebuilt;
  const bool rooted = !path.empty() && path.front() == '/';
  if (rooted) rebuilt.push_back('/');
  bool first = true, any = false;
  std::size_t i = 0;
  // The loop also runs at i == size so the last name is read, and i steps past each "/". For
  // example, "/a//./b/" gives "/a/b", and "./x" keeps its leading "." because the path is
  // relative.
  while (i <= path.size()) {
    std::size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    const std::string_view name(path.data() + i, end - i);
    const bool leading = first;
    first = false;
    i = end + 1;
    if (name.empty() || (name == "." && !(leading && !rooted))) continue;
    if (any) rebuilt.push_back('/');
    rebuilt.append(name);
    any = true;
  }
  return text::utf8_lossy(rebuilt);
}

// Only the bytes are made valid UTF-8; separators and names stay exactly as given.
std::string path_to_string(const os::Path& path) { return text::utf8_lossy(path); }

}  // namespace framewell_desktop
