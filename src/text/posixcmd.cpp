// POSIX process-launch rules as pure functions.
#include "text/posixcmd.hpp"

#include <algorithm>

#include "text/posixpath.hpp"

namespace framewell_desktop::text::posixcmd {

// Each pair looks for its own "name=" prefix, so "PATH" never matches "PATHEXT=...". A later pair
// with the same name overwrites what an earlier one set. For example, {"A=1","B=2"} with
// (B,3),(C,4) gives {"A=1","B=3","C=4"}.
std::vector<std::string> merge_environment(std::vector<std::string> entries, const EnvVars& pairs) {
  for (const auto& [name, value] : pairs) {
    const std::string prefix = name + "=";
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const std::string& entry) { return entry.starts_with(prefix); });
    if (it != entries.end())
      *it = prefix + value;
    else
      entries.push_back(prefix + value);
  }
  return entries;
}

// For example, "::/bin::/usr/bin:" gives {"/bin","/usr/bin"}, and an empty value gives no entries.
std::vector<std::string> split_search_path(std::string_view value) {
  std::vector<std::string> out;
  while (true) {
    const auto colon = value.find(':');
    const auto part = value.substr(0, colon);
    if (!part.empty()) out.emplace_back(part);
    if (colon == std::string_view::npos) break;
    value.remove_prefix(colon + 1);
  }
  return out;
}

std::expected<std::string, std::string> find_program(const ProgramSearch& s,
                                                     const std::function<bool(const std::string&)>& is_executable) {
  const std::string& program = s.program;
  // A trailing "/" names a folder, so there is no file to look for.
  if (program.empty() || program.back() == '/') return std::unexpected(std::string("program path has no file name"));
  if (program.find('/') != std::string::npos) {
    // An absolute path is returned without asking is_executable.
    if (program.front() == '/') return program;
    // Relative to the launching process's own working folder, not to the child's.
    if (!s.current_dir) return std::unexpected(s.current_dir.error());
    return posixpath::join(*s.current_dir, program);
  }
  // Duplicate folders are not removed; a folder listed twice is simply tried twice.
  std::vector<std::string> dirs;
  if (s.child_path) dirs = split_search_path(*s.child_path);
  // As on Windows: after the child's PATH, the folder of the launching executable.
  if (s.exe_dir) dirs.push_back(*s.exe_dir);
  if (s.own_path)
    for (auto& d : split_search_path(*s.own_path)) dirs.push_back(std::move(d));
  for (const auto& dir : dirs) {
    std::string candidate = posixpath::join(dir, program);
    // The first accepted candidate wins, so the child's PATH outranks the launching folder and the
    // own PATH.
    if (is_executable(candidate)) return candidate;
  }
  return std::unexpected(std::string("program not found"));
}

}  // namespace framewell_desktop::text::posixcmd
