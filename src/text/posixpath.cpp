// POSIX path rules for the Linux port.
#include "text/posixpath.hpp"

#include <utility>
#include <vector>

namespace framewell_desktop::text::posixpath {
namespace {

// body is the root's length, and names holds [start, end) offsets into the original text, so every
// result is a substring of the input.
struct Parsed {
  std::size_t body = 0;  // 1 for an absolute path (its root), else 0
  std::vector<std::pair<std::size_t, std::size_t>> names;
};

// Empty names are dropped, and so is "." unless it begins a relative path.
Parsed parse(std::string_view p) {
  Parsed out;
  const bool has_root = !p.empty() && p[0] == '/';
  out.body = has_root ? 1 : 0;
  std::size_t i = out.body;
  while (i < p.size()) {
    std::size_t j = i;
    while (j < p.size() && p[j] != '/') ++j;
    const std::string_view name = p.substr(i, j - i);
    // i == 0 happens only for a relative path's first name, so "./a" keeps its "." while "a/./b"
    // drops it.
    if (!name.empty() && (name != "." || (i == 0 && !has_root))) out.names.emplace_back(i, j);
    // This steps past the "/" at j; after the last name j equals the size and the loop ends.
    i = j + 1;
  }
  return out;
}

}  // namespace

std::string join(std::string_view folder, std::string_view relative) {
  std::string out(folder);
  if (!folder.empty() && folder.back() != '/') out.push_back('/');
  out.append(relative);
  return out;
}

std::optional<std::string> parent(std::string_view path) {
  const Parsed parsed = parse(path);
  if (parsed.names.empty()) return std::nullopt;
  // For example, "/a/b" has the names (1,2) and (3,4), so the cut is 2 and the result is "/a".
  // "/a" cuts at body 1 and gives "/", "a" gives "", and "a//b/" gives "a".
  const std::size_t cut = parsed.names.size() == 1 ? parsed.body : parsed.names[parsed.names.size() - 2].second;
  return std::string(path.substr(0, cut));
}

std::optional<std::string> file_name(std::string_view path) {
  const Parsed parsed = parse(path);
  if (parsed.names.empty()) return std::nullopt;
  const auto [start, end] = parsed.names.back();
  const std::string_view name = path.substr(start, end - start);
  if (name == "." || name == "..") return std::nullopt;
  return std::string(name);
}

std::string display_form(std::string_view path) {
  const Parsed parsed = parse(path);
  // Only the root byte is copied, so "//x" comes out as "/x".
  std::string out(path.substr(0, parsed.body));
  for (std::size_t i = 0; i < parsed.names.size(); ++i) {
    if (i > 0) out.push_back('/');
    const auto [start, end] = parsed.names[i];
    out.append(path.substr(start, end - start));
  }
  return out;
}

}  // namespace framewell_desktop::text::posixpath
