// Windows path components: prefix forms, separators, "." and "..", and the extended-length safety test.
#include "text/winpath_components.hpp"

#include <array>

namespace framewell_desktop::text::winpath {
namespace {

constexpr std::u16string_view extended = u"\\\\?\\";
constexpr std::size_t longest_name = 255;
constexpr std::size_t longest_path = 260;

bool is_ascii_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool is_any_separator(char16_t c) { return c == u'\\' || c == u'/'; }

// Length of the text up to the next separator (or the end).
std::size_t component_length(std::u16string_view s, bool backslash_only) {
  std::size_t n = 0;
  while (n < s.size() && !(backslash_only ? s[n] == u'\\' : is_any_separator(s[n]))) ++n;
  return n;
}

// Server and share after a share prefix's introducer; returns the prefix length that they span
// (server, and "\" plus share when the share is not empty).
std::size_t server_share_length(std::u16string_view rest, bool backslash_only, bool& both_present) {
  const std::size_t server = component_length(rest, backslash_only);
  std::size_t share = 0;
  if (server < rest.size()) share = component_length(rest.substr(server + 1), backslash_only);
  both_present = server > 0 && share > 0;
  return share > 0 ? server + 1 + share : server;
}

std::size_t parse_prefix(std::u16string_view p, PrefixKind& kind) {
  kind = PrefixKind::None;
  if (p.size() >= 2 && is_any_separator(p[0]) && is_any_separator(p[1])) {
    // The extended-length form is recognised only as written with backslashes: with a "/" in it
    // the system would read a different path.
    if (p.starts_with(extended)) {
      const std::u16string_view rest = p.substr(4);
      if (rest.starts_with(u"UNC\\")) {
        bool both = false;
        kind = PrefixKind::VerbatimShare;
        return 8 + server_share_length(rest.substr(4), true, both);
      }
      if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == u':' &&
          (rest.size() == 2 || rest[2] == u'\\')) {
        kind = PrefixKind::VerbatimDisk;
        return 6;
      }
      kind = PrefixKind::Verbatim;
      return 4 + component_length(rest, true);
    }
    if (p.size() >= 4 && p[2] == u'.' && is_any_separator(p[3])) {
      kind = PrefixKind::Device;
      return 4 + component_length(p.substr(4), false);
    }
    bool both = false;
    const std::size_t n = server_share_length(p.substr(2), false, both);
    if (!both) return 0;
    kind = PrefixKind::Share;
    return 2 + n;
  }
  if (p.size() >= 2 && is_ascii_letter(p[0]) && p[1] == u':') {
    kind = PrefixKind::Disk;
    return 2;
  }
  return 0;
}

bool is_extended(PrefixKind k) {
  return k == PrefixKind::Verbatim || k == PrefixKind::VerbatimShare || k == PrefixKind::VerbatimDisk;
}

bool is_valid_utf16(std::u16string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char16_t u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

bool is_forbidden_in_name(char16_t c) {
  return c < 0x20 || std::u16string_view(u"\"*/:<>?\\|").find(c) != std::u16string_view::npos;
}

char16_t ascii_upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

bool equals_ignoring_ascii_case(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

// The system maps these names to devices in every folder, with or without an extension, and
// also reads the superscript digits one to three as the digit of a COM or LPT port.
bool is_reserved_device_name(std::u16string_view name) {
  // Everything from the first dot on is an extension to the device lookup ("NUL.tar.gz" is
  // NUL), so the stem ends at the first dot, not the last.
  std::u16string_view stem = name.substr(0, name.find(u'.'));
  while (!stem.empty() && (stem.back() == u' ' || stem.back() == u'.')) stem.remove_suffix(1);
  static constexpr std::array<std::u16string_view, 4> plain = {u"AUX", u"NUL", u"PRN", u"CON"};
  for (auto r : plain)
    if (equals_ignoring_ascii_case(stem, r)) return true;
  if (stem.size() != 4) return false;
  const std::u16string_view port = stem.substr(0, 3);
  if (!equals_ignoring_ascii_case(port, u"COM") && !equals_ignoring_ascii_case(port, u"LPT")) return false;
  const char16_t digit = stem[3];
  return (digit >= u'1' && digit <= u'9') || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3;
}

}  // namespace

PathComponents split_components(std::u16string_view path) {
  PathComponents out;
  std::size_t i = parse_prefix(path, out.prefix_kind);
  out.prefix.assign(path.substr(0, i));
  const bool extended_form = is_extended(out.prefix_kind);
  if (i < path.size() && (extended_form ? path[i] == u'\\' : is_any_separator(path[i]))) {
    out.has_root = true;
    ++i;
  }
  bool first = true;
  while (i <= path.size()) {
    const std::size_t n = component_length(path.substr(i), extended_form);
    const std::u16string_view name = path.substr(i, n);
    i += n + 1;
    const bool leading = first;
    first = false;
    if (name.empty()) continue;
    if (name == u".") {
      if (leading && !out.has_root && !extended_form) out.names.emplace_back(name);
      continue;
    }
    if (name == u".." && extended_form) {
      if (!out.names.empty()) out.names.pop_back();
      continue;
    }
    out.names.emplace_back(name);
  }
  return out;
}

std::u16string join_components(const PathComponents& c) {
  std::u16string out = c.prefix;
  if (c.has_root) out.push_back(u'\\');
  for (std::size_t k = 0; k < c.names.size(); ++k) {
    if (k > 0) out.push_back(u'\\');
    out += c.names[k];
  }
  return out;
}

std::u16string rebuild(std::u16string_view path) { return join_components(split_components(path)); }

bool name_needs_extended_prefix(std::u16string_view name) {
  if (name.empty() || name.size() > longest_name || !is_valid_utf16(name)) return true;
  for (char16_t c : name)
    if (is_forbidden_in_name(c)) return true;
  if (name.back() == u' ' || name.back() == u'.') return true;
  return is_reserved_device_name(name);
}

bool can_drop_extended_prefix(std::u16string_view p) {
  if (!p.starts_with(extended) || p.size() < 6 || !is_ascii_letter(p[4]) || p[5] != u':') return false;
  if (p.size() > 6 && p[6] != u'\\') return false;
  if (p.size() > longest_path) return false;
  std::u16string_view rest = p.substr(6);
  if (rest.empty()) return true;
  rest.remove_prefix(1);  // the root
  if (rest.empty()) return true;
  // Split on "\" alone: an empty piece, "." or ".." would fail the name test as it should.
  for (;;) {
    const std::size_t n = component_length(rest, true);
    if (name_needs_extended_prefix(rest.substr(0, n))) return false;
    if (n == rest.size()) return true;
    rest.remove_prefix(n + 1);
  }
}

std::u16string display_form(std::u16string_view path) {
  std::u16string out = rebuild(path);
  if (can_drop_extended_prefix(out)) out.erase(0, extended.size());
  return out;
}

}  // namespace framewell_desktop::text::winpath
