// Windows process-launch rules as pure functions.
#include "text/wincmd.hpp"

#include <algorithm>

#include "text/winpath.hpp"

namespace framewell_desktop::text::wincmd {
namespace {

// Simple upper-case mapping of one code unit for the scripts that environment names use in
// practice; the Windows backend compares with the system's own table instead.
char16_t upcase(char16_t c) {
  // ASCII letters move down by 0x20, so u'q' (0x71) becomes u'Q' (0x51); every other code unit
  // below 0x80 comes back unchanged.
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c < 0x80) return c;
  // Units 0xE0 to 0xFE, except 0xF7, map to the unit 0x20 below; 0xFF is the one unit here whose
  // partner lies outside this block.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 0x20);
  if (c == 0xFF) return 0x178;
  // In this block the pairs sit next to each other, and the sub-range decides whether the odd or
  // the even unit is reduced by one: 0x101 gives 0x100, 0x13A gives 0x139, and 0x131 stays as it
  // is.
  if (c >= 0x100 && c <= 0x17F) {
    const bool odd_lower = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
    const bool even_lower = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_lower && (c & 1) && c != 0x131) return static_cast<char16_t>(c - 1);
    if (even_lower && !(c & 1)) return static_cast<char16_t>(c - 1);
    return c;
  }
  // Units 0x3B1 to 0x3C9 (but not 0x3C2) and 0x430 to 0x44F move down by 0x20, and 0x450 to 0x45F
  // by 0x50; anything not matched, surrogate halves included, comes back unchanged.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  return c;
}

bool ends_with_ignore_case(std::u16string_view s, std::u16string_view suffix) {
  // Only the last suffix.size() units are compared, so "TOOL.EXE" ends with ".exe"; a text shorter
  // than the suffix never matches.
  return s.size() >= suffix.size() && compare_ignore_case(s.substr(s.size() - suffix.size()), suffix) == 0;
}

// Both "\" and "/" count, so "bin/tool" is treated as a path rather than a bare name.
bool has_separator(std::u16string_view s) { return s.find_first_of(u"\\/") != std::u16string_view::npos; }

bool is_absolute_or_rooted(std::u16string_view p) {
  if (!p.empty() && winpath::is_separator(p[0])) return true;  // rooted, share or device
  // A ":" as the second unit is enough, so "C:tool" as well as "C:\tool" is kept as given and not
  // joined to the working folder.
  return p.size() >= 2 && p[1] == u':';                         // drive, with or without root
}

}  // namespace

// The upper-cased units decide at the first difference; when one text is a prefix of the other,
// the shorter sorts first, so "path" against "PATHEXT" gives -1.
int compare_ignore_case(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = upcase(a[i]), y = upcase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

EnvVars merge_environment(EnvVars vars, const EnvVars& pairs, const NameCompare& compare) {
  for (const auto& [name, value] : pairs) {
    // The search is linear for each pair. A later pair whose name matches an earlier one
    // overwrites its value, so the last value wins, and the name keeps the letter case it was
    // first added with.
    auto it = std::find_if(vars.begin(), vars.end(), [&](const auto& v) { return compare(v.first, name) == 0; });
    if (it != vars.end())
      it->second = value;
    else
      vars.emplace_back(name, value);
  }
  // stable_sort keeps names that compare equal in their existing order instead of reordering them
  // arbitrarily.
  std::stable_sort(vars.begin(), vars.end(), [&](const auto& a, const auto& b) { return compare(a.first, b.first) < 0; });
  return vars;
}

std::u16string environment_block(const EnvVars& vars) {
  std::u16string block;
  for (const auto& [name, value] : vars) {
    block += name;
    block += u'=';
    block += value;
    block += u'\0';
  }
  if (vars.empty()) block += u'\0';  // an empty block is still two zero units
  // With variables present, this unit follows the last entry's own zero unit, which gives the
  // block its double zero end.
  block += u'\0';
  return block;
}

EnvVars parse_environment_block(std::u16string_view block) {
  EnvVars vars;
  // Parsing stops at an empty entry (two zero units in a row) or at the end of the view; a block
  // with no final zero still yields its last entry through the break below.
  while (!block.empty() && block[0] != u'\0') {
    const std::size_t end = block.find(u'\0');
    const std::u16string_view entry = block.substr(0, end);
    // Hidden per-drive variables such as "=C:=C:\x" begin with "=", which belongs to the name.
    const std::size_t eq = entry.find(u'=', 1);
    // An entry with no "=" after its first unit becomes a name with an empty value, so "=C:" alone
    // gives the name "=C:".
    if (eq == std::u16string_view::npos)
      vars.emplace_back(std::u16string(entry), std::u16string());
    else
      vars.emplace_back(std::u16string(entry.substr(0, eq)), std::u16string(entry.substr(eq + 1)));
    if (end == std::u16string_view::npos) break;
    block.remove_prefix(end + 1);
  }
  return vars;
}

std::u16string quote_argument(std::u16string_view arg) {
  // Only a space or a tab triggers the surrounding quotes, and an empty argument becomes "" so it
  // is not dropped; an inner quote is escaped either way.
  const bool quote = arg.empty() || arg.find_first_of(u" \t") != std::u16string_view::npos;
  std::u16string out;
  if (quote) out += u'"';
  std::size_t backslashes = 0;
  // Worked example: a\"b goes out as a\\\"b, where the one backslash is already written, two more
  // are added, and then the quote follows.
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++backslashes;
    } else if (c == u'"') {
      out.append(backslashes + 1, u'\\');  // the run doubled, plus one for the quote itself
      backslashes = 0;
    } else {
      backslashes = 0;
    }
    out += c;
  }
  if (quote) {
    out.append(backslashes, u'\\');  // so the closing quote is not escaped
    out += u'"';
  }
  return out;
}

std::u16string command_line(std::u16string_view program, std::span<const std::u16string> args) {
  // The program is quoted even when it holds no space, so the whole path reads back as the first
  // argument.
  std::u16string line = u"\"";
  line += program;
  line += u'"';
  for (const auto& arg : args) {
    line += u' ';
    line += quote_argument(arg);
  }
  return line;
}

bool is_batch_file(std::u16string_view path) {
  return ends_with_ignore_case(path, u".bat") || ends_with_ignore_case(path, u".cmd");
}

std::expected<std::u16string, std::string> batch_command_line(std::u16string_view interpreter,
                                                              std::u16string_view batch_file,
                                                              std::span<const std::u16string> args) {
  // The interpreter expands %NAME% even between quotes, and a line break ends the command; no
  // quoting protects against either. Quotes themselves are doubled below, which keeps the
  // interpreter's quote state unchanged, so & | < > ^ ( ) stay inside their quotes.
  auto unsafe = [](std::u16string_view s) { return s.find_first_of(std::u16string_view(u"%\r\n\0", 4)) != std::u16string_view::npos; };
  // A quote is refused in the batch path because that path goes between quotes without being
  // escaped.
  if (unsafe(batch_file) || batch_file.find(u'"') != std::u16string_view::npos)
    return std::unexpected(std::string("batch file path holds a character that cannot be passed safely (%, \", line break or NUL)"));
  for (const auto& arg : args)
    if (unsafe(arg))
      return std::unexpected(std::string("batch file argument holds a character that cannot be passed safely (%, line break or NUL)"));

  // For interpreter cmd.exe, batch C:\b.bat and the argument x, the result is "cmd.exe" /e:ON
  // /v:OFF /d /c ""C:\b.bat" "x""; the second quote after /c opens the pair that the quote at the
  // end closes.
  std::u16string line = u"\"";
  line += interpreter;
  line += u"\" /e:ON /v:OFF /d /c \"\"";
  line += batch_file;
  line += u'"';
  for (const auto& arg : args) {
    line += u" \"";
    std::size_t backslashes = 0;
    // Worked example: a"b goes out as "a""b", and a\"b as "a\\""b".
    for (char16_t c : arg) {
      if (c == u'\\') {
        ++backslashes;
      } else if (c == u'"') {
        // Standard parsing reads a doubled run plus \"" back as the run and one quote; the
        // interpreter sees an even number of quotes.
        line.append(backslashes, u'\\');
        line += u"\"";
        backslashes = 0;
      } else {
        backslashes = 0;
      }
      line += c;
    }
    // A trailing run of backslashes is doubled so that the closing quote is not read as escaped.
    line.append(backslashes, u'\\');
    line += u'"';
  }
  line += u'"';
  return line;
}

std::vector<std::u16string> split_search_path(std::u16string_view value) {
  std::vector<std::u16string> entries;
  std::u16string current;
  bool quoted = false;
  for (char16_t c : value) {
    // Quotes only toggle the flag and are never copied, and an unmatched quote keeps the rest in
    // one entry: a;"b;c";;d gives a, b;c and d.
    if (c == u'"') {
      quoted = !quoted;
    } else if (c == u';' && !quoted) {
      if (!current.empty()) entries.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) entries.push_back(std::move(current));
  return entries;
}

std::expected<std::u16string, std::string> find_program(const ProgramSearch& s,
                                                        const std::function<bool(const std::u16string&)>& exists) {
  const std::u16string& runtime = s.runtime;
  if (runtime.empty() || winpath::is_separator(runtime.back()))
    return std::unexpected(std::string("program path has no file name"));

  if (has_separator(runtime)) {
    std::u16string path = is_absolute_or_rooted(runtime) ? runtime : winpath::join(s.current_dir, runtime);
    // A path ending in ".exe" is returned without calling exists, and when the ".exe" form does
    // not exist the path as given comes back, also unchecked.
    if (ends_with_ignore_case(path, u".exe")) return path;
    std::u16string with_exe = path + u".exe";
    if (exists(with_exe)) return with_exe;
    return path;
  }

  std::u16string name = runtime;
  // ".exe" is added only when the name has no dot at all, so "tool.v2" is looked up unchanged.
  if (name.find(u'.') == std::u16string::npos) name += u".exe";
  std::vector<std::u16string> dirs;
  if (s.child_path)
    for (auto& d : split_search_path(*s.child_path)) dirs.push_back(std::move(d));
  dirs.push_back(s.exe_dir);
  dirs.push_back(s.system_dir);
  dirs.push_back(s.windows_dir);
  if (s.own_path)
    for (auto& d : split_search_path(*s.own_path)) dirs.push_back(std::move(d));
  for (const auto& dir : dirs) {
    // Empty folders, such as an empty exe_dir, are skipped rather than joined into a bare relative
    // name.
    if (dir.empty()) continue;
    std::u16string candidate = winpath::join(dir, name);
    // The first candidate that exists wins, so an earlier folder shadows a same-named program in
    // any later one.
    if (exists(candidate)) return candidate;
  }
  return std::unexpected(std::string("program not found"));
}

}  // namespace framewell_desktop::text::wincmd
