// POSIX process-launch rules of the Linux port as pure functions over byte strings: the
// environment a child receives and the program lookup. The Windows rules are in wincmd.hpp.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace framewell_desktop::text::posixcmd {

using EnvVars = std::vector<std::pair<std::string, std::string>>;

// The inherited "name=value" entries with the pairs set over them in order: a pair replaces the
// first entry that begins with its exact name and "=", else it is appended. Nothing is sorted.
std::vector<std::string> merge_environment(std::vector<std::string> inherited, const EnvVars& pairs);

// Entries of a ":"-separated search path, empty entries left out.
std::vector<std::string> split_search_path(std::string_view value);

struct ProgramSearch {
  std::string program;                      // as given
  std::optional<std::string> child_path;    // the PATH the child receives
  std::optional<std::string> exe_dir;       // the folder of the launching executable, when known
  std::optional<std::string> own_path;      // the launching process's own PATH
  // The launching process's working folder, or the text of why it cannot be read.
  std::expected<std::string, std::string> current_dir;
};

// The file to start, by the Windows rules with Linux's conventions (no ".exe", ":" between
// entries): "program path has no file name" for an empty path or one ending in "/"; a path with
// a "/" is used as it is, a relative one joined to current_dir (whose error is passed on); a bare
// name is looked for in the child's PATH, exe_dir and the own PATH, in that order, and the first
// candidate that is_executable accepts is the answer, else "program not found".
std::expected<std::string, std::string> find_program(const ProgramSearch& search,
                                                     const std::function<bool(const std::string&)>& is_executable);

}  // namespace framewell_desktop::text::posixcmd
