// POSIX path rules for the Linux port.
#include "text/posixpath.hpp"

namespace framewell_desktop::text::posixpath {

std::string join(std::string_view folder, std::string_view relative) {
  std::string out(folder);
  if (!folder.empty() && folder.back() != '/') out.push_back('/');
  out.append(relative);
  return out;
}

std::optional<std::string> parent(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) return std::nullopt;
  std::size_t name_start = end;
  while (name_start > 0 && path[name_start - 1] != '/') --name_start;
  std::size_t cut = name_start;
  while (cut > 0 && path[cut - 1] == '/') --cut;
  if (cut == 0 && name_start > 0) cut = 1;  // "/a" -> "/"
  return std::string(path.substr(0, cut));
}

std::optional<std::string> file_name(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  std::size_t start = end;
  while (start > 0 && path[start - 1] != '/') --start;
  std::string_view name = path.substr(start, end - start);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return std::string(name);
}

}  // namespace framewell_desktop::text::posixpath
