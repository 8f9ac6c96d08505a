// Windows process-launch rules as pure functions over UTF-16 text: command-line quoting,
// command-interpreter quoting for batch files, the environment block, the program lookup.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace framewell_desktop::text::wincmd {

// Negative, zero or positive, as an ordinal comparison that ignores case compares two names.
using NameCompare = std::function<int(std::u16string_view, std::u16string_view)>;

// Ordinal comparison of the code units after upper-casing each one by itself.
int compare_ignore_case(std::u16string_view a, std::u16string_view b);

using EnvVars = std::vector<std::pair<std::u16string, std::u16string>>;

// The inherited variables with the pairs set over them in order: a pair whose name is already
// there (by compare) replaces the value and keeps the inherited letter case; the result is
// sorted by name under the same comparison.
EnvVars merge_environment(EnvVars inherited, const EnvVars& pairs, const NameCompare& compare = compare_ignore_case);

// "name=value" and a zero unit for each variable, then one more zero unit.
std::u16string environment_block(const EnvVars& vars);

// The variables of a block as GetEnvironmentStrings returns it (a name may begin with "=").
EnvVars parse_environment_block(std::u16string_view block);

// One argument as the standard command-line parsing will read it back unchanged.
std::u16string quote_argument(std::u16string_view arg);

// The program in double quotes (not otherwise escaped), then each quoted argument after a space.
std::u16string command_line(std::u16string_view program, std::span<const std::u16string> args);

// True when the path's extension is "bat" or "cmd" in any letter case.
bool is_batch_file(std::u16string_view path);

// The command line that runs the batch file through the command interpreter: the interpreter
// quoted, "/e:ON /v:OFF /d /c", then the batch file and its arguments inside one pair of
// quotes, each quoted again so that no character can leave its quotes. A "%" (expanded even
// inside quotes), a line break or a zero unit cannot be made safe and is refused.
std::expected<std::u16string, std::string> batch_command_line(std::u16string_view interpreter,
                                                              std::u16string_view batch_file,
                                                              std::span<const std::u16string> args);

// Entries of a ";"-separated search path; a part in double quotes may hold ";" and the quotes
// are dropped. Empty entries are left out.
std::vector<std::u16string> split_search_path(std::u16string_view value);

struct ProgramSearch {
  std::u16string runtime;                  // the program as given
  std::optional<std::u16string> child_path;  // the PATH the child receives
  std::u16string exe_dir;                  // the folder of the launching executable
  std::u16string system_dir;
  std::u16string windows_dir;
  std::optional<std::u16string> own_path;  // the launching process's own PATH
  std::u16string current_dir;              // the launching process's working folder
};

// The file to start: "program path has no file name" for an empty path or one ending in a
// separator; a path with a separator is used as it is when it ends in ".exe", else with ".exe"
// appended when that exists (relative paths made absolute against current_dir); a bare name
// (with ".exe" appended when it has no ".") is looked for in the child's PATH, exe_dir,
// system_dir, windows_dir and the own PATH, in that order, else "program not found".
std::expected<std::u16string, std::string> find_program(const ProgramSearch& search,
                                                        const std::function<bool(const std::u16string&)>& exists);

}  // namespace framewell_desktop::text::wincmd
