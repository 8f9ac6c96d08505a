// Windows path rules: joining, parent folder and last name.
#include "text/winpath.hpp"

#include <utility>
#include <vector>

namespace framewell_desktop::text::winpath {
namespace {

constexpr std::u16string_view verbatim = u"\\\\?\\";

bool is_drive_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool is_bare_drive(std::u16string_view p) { return p.size() == 2 && is_drive_letter(p[0]) && p[1] == u':'; }

// Index of the first character at or after `from` that `sep` accepts, or the end.
template <class Sep>
std::size_t find_sep(std::u16string_view p, std::size_t from, Sep sep) {
  while (from < p.size() && !sep(p[from])) ++from;
  return from;
}

// Length of the prefix: a drive ("C:"), a share ("\\server\share"), a device ("\\.\name") or
// an extended-length form ("\\?\C:", "\\?\UNC\server\share", "\\?\name").
std::size_t prefix_length(std::u16string_view p, bool& verbatim_form) {
  verbatim_form = p.starts_with(verbatim);
  if (verbatim_form) {
    auto backslash = [](char16_t c) { return c == u'\\'; };
    if (p.substr(4).starts_with(u"UNC\\")) {
      const std::size_t server_end = find_sep(p, 8, backslash);
      if (server_end == p.size()) return p.size();
      return find_sep(p, server_end + 1, backslash);
    }
    return find_sep(p, 4, backslash);
  }
  if (p.size() >= 2 && is_separator(p[0]) && is_separator(p[1])) {
    const std::size_t first_end = find_sep(p, 2, is_separator);
    if (first_end == p.size()) return p.size();
    // "\\.\name" and "\\server\share" both end after their second part.
    return find_sep(p, first_end + 1, is_separator);
  }
  if (p.size() >= 2 && is_drive_letter(p[0]) && p[1] == u':') return 2;
  return 0;
}

struct Parsed {
  bool verbatim_form = false;
  std::size_t body = 0;  // length of prefix and root together
  std::vector<std::pair<std::size_t, std::size_t>> names;  // [start, end) of each name
};

// Splits the path into prefix, root and names. Empty names are dropped, and so is "." unless it
// begins a relative path; after an extended-length prefix only "\" separates.
Parsed parse(std::u16string_view p) {
  Parsed out;
  const std::size_t prefix = prefix_length(p, out.verbatim_form);
  const bool vf = out.verbatim_form;
  auto sep = [vf](char16_t c) { return vf ? c == u'\\' : is_separator(c); };
  out.body = prefix;
  const bool has_root = prefix < p.size() && sep(p[prefix]);
  if (has_root) ++out.body;
  std::size_t i = out.body;
  while (i < p.size()) {
    const std::size_t j = find_sep(p, i, sep);
    const std::u16string_view name = p.substr(i, j - i);
    const bool leading_dot = i == out.body && !has_root;
    if (!name.empty() && (name != u"." || leading_dot)) out.names.emplace_back(i, j);
    i = j + 1;
  }
  return out;
}

// Extended-length join: the text's parts follow one by one, "." and empty parts left out, ".."
// taking away the name before it when there is one.
std::u16string join_verbatim(std::u16string_view folder, std::u16string_view relative) {
  const std::size_t floor = parse(folder).body;
  std::u16string out(folder);
  auto trim_trailing = [&] {
    while (out.size() > floor && out.back() == u'\\') out.pop_back();
  };
  std::size_t i = 0;
  while (i <= relative.size()) {
    const std::size_t j = find_sep(relative, i, is_separator);
    const std::u16string_view part = relative.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      trim_trailing();
      std::size_t start = out.size();
      while (start > floor && out[start - 1] != u'\\') --start;
      if (start < out.size() && std::u16string_view(out).substr(start) != u"..") {
        out.resize(start);
        trim_trailing();
      }
      continue;
    }
    if (!out.empty() && out.back() != u'\\') out.push_back(u'\\');
    out.append(part);
  }
  return out;
}

}  // namespace

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

std::u16string join(std::u16string_view folder, std::u16string_view relative) {
  if (folder.starts_with(verbatim)) return join_verbatim(folder, relative);
  std::u16string out(folder);
  if (!folder.empty() && !is_separator(folder.back()) && !is_bare_drive(folder)) out.push_back(u'\\');
  out.append(relative);
  return out;
}

std::optional<std::u16string> parent(std::u16string_view path) {
  const Parsed parsed = parse(path);
  if (parsed.names.empty()) return std::nullopt;
  const std::size_t cut = parsed.names.size() == 1 ? parsed.body : parsed.names[parsed.names.size() - 2].second;
  return std::u16string(path.substr(0, cut));
}

std::optional<std::u16string> file_name(std::u16string_view path) {
  const Parsed parsed = parse(path);
  if (parsed.names.empty()) return std::nullopt;
  const auto [start, end] = parsed.names.back();
  const std::u16string_view name = path.substr(start, end - start);
  if (name == u".." || name == u".") return std::nullopt;
  return std::u16string(name);
}

}  // namespace framewell_desktop::text::winpath
