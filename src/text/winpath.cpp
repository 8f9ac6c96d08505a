// Windows path rules: joining, parent folder and last name.
#include "text/winpath.hpp"

#include <vector>

namespace framewell_desktop::text::winpath {
namespace {

constexpr std::u16string_view verbatim = u"\\\\?\\";

bool is_drive_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool is_bare_drive(std::u16string_view p) { return p.size() == 2 && is_drive_letter(p[0]) && p[1] == u':'; }

// Length of the prefix (drive, share, device or extended-length form) and of the root after it.
std::size_t prefix_length(std::u16string_view p, bool& verbatim_form) {
  verbatim_form = p.starts_with(verbatim);
  if (verbatim_form) {
    std::u16string_view rest = p.substr(4);
    if (rest.size() >= 4 && (rest.substr(0, 4) == u"UNC\\")) {
      // \\?\UNC\server\share
      std::size_t server_end = rest.find(u'\\', 4);
      if (server_end == std::u16string_view::npos) return p.size();
      std::size_t share_end = rest.find(u'\\', server_end + 1);
      return share_end == std::u16string_view::npos ? p.size() : 4 + share_end;
    }
    std::size_t end = rest.find(u'\\');
    return end == std::u16string_view::npos ? p.size() : 4 + end;
  }
  if (p.size() >= 2 && is_separator(p[0]) && is_separator(p[1])) {
    // \\.\device or \\server\share
    std::size_t start = 2;
    std::size_t first_end = start;
    while (first_end < p.size() && !is_separator(p[first_end])) ++first_end;
    if (p.substr(2, first_end - 2) == u"." || first_end >= p.size()) return first_end;
    std::size_t second_end = first_end + 1;
    while (second_end < p.size() && !is_separator(p[second_end])) ++second_end;
    return second_end;
  }
  if (p.size() >= 2 && is_drive_letter(p[0]) && p[1] == u':') return 2;
  return 0;
}

}  // namespace

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

std::u16string join(std::u16string_view folder, std::u16string_view relative) {
  std::u16string out(folder);
  if (folder.starts_with(verbatim)) {
    std::size_t i = 0;
    while (i < relative.size()) {
      std::size_t j = i;
      while (j < relative.size() && !is_separator(relative[j])) ++j;
      std::u16string_view part = relative.substr(i, j - i);
      if (!part.empty()) {
        if (!out.empty() && out.back() != u'\\') out.push_back(u'\\');
        out.append(part);
      }
      i = j + 1;
    }
    return out;
  }
  if (!folder.empty() && !is_separator(folder.back()) && !is_bare_drive(folder)) out.push_back(u'\\');
  out.append(relative);
  return out;
}

std::optional<std::u16string> parent(std::u16string_view path) {
  bool verbatim_form = false;
  const std::size_t prefix = prefix_length(path, verbatim_form);
  auto sep = [&](char16_t c) { return verbatim_form ? c == u'\\' : is_separator(c); };
  std::size_t end = path.size();
  while (end > prefix && sep(path[end - 1])) --end;  // trailing separators
  if (end == prefix) return std::nullopt;               // only a prefix and/or root
  std::size_t name_start = end;
  while (name_start > prefix && !sep(path[name_start - 1])) --name_start;
  std::size_t cut = name_start;
  while (cut > prefix && sep(path[cut - 1])) --cut;
  // Keep the root separator of an absolute path ("C:\a" -> "C:\").
  if (cut == prefix && name_start > prefix) cut = prefix + 1;
  return std::u16string(path.substr(0, cut));
}

std::optional<std::u16string> file_name(std::u16string_view path) {
  bool verbatim_form = false;
  const std::size_t prefix = prefix_length(path, verbatim_form);
  auto sep = [&](char16_t c) { return verbatim_form ? c == u'\\' : is_separator(c); };
  std::size_t end = path.size();
  while (end > prefix && sep(path[end - 1])) --end;
  std::size_t start = end;
  while (start > prefix && !sep(path[start - 1])) --start;
  std::u16string_view name = path.substr(start, end - start);
  if (name.empty() || name == u"..") return std::nullopt;
  return std::u16string(name);
}

}  // namespace framewell_desktop::text::winpath
