// Windows process-launch text: a command line splits back, by the C runtime's rules, into exactly
// the program and arguments it was made from; a batch line keeps every argument inside the
// command interpreter's quotes; search paths and environment blocks survive their round trips.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/check.hpp"
#include "support/input.hpp"
#include "support/windows_argv.hpp"
#include "text/wincmd.hpp"

namespace wincmd = framewell_desktop::text::wincmd;

namespace {

std::string describe(const std::vector<std::u16string>& items) {
  std::string out;
  for (const auto& s : items) out += "[" + fwfuzz::printable(s) + "]";
  return out;
}

bool contains(std::u16string_view s, std::u16string_view any) { return s.find_first_of(any) != std::u16string_view::npos; }

void check_command_line(const std::u16string& program, const std::vector<std::u16string>& args) {
  // The system reads a command line up to its first zero unit, and a file name cannot hold a
  // double quote: neither can be passed, so neither is asked of the quoting.
  if (contains(program, std::u16string_view(u"\"\0", 2))) return;
  for (const auto& a : args)
    if (a.find(u'\0') != std::u16string::npos) return;

  for (const auto& arg : args) {
    const std::u16string quoted = wincmd::quote_argument(arg);
    const auto split = fwfuzz::split_windows_command_line(u"p " + quoted);
    FW_FUZZ_CHECK(split.size() == 2 && split[1] == arg,
                  "argument: " + fwfuzz::printable(arg) + "\nquoted: " + fwfuzz::printable(quoted) + "\nsplit: " + describe(split));
    // Quotes are added only where they are needed.
    if (!arg.empty() && !contains(arg, u" \t\""))
      FW_FUZZ_CHECK(quoted == arg, "argument: " + fwfuzz::printable(arg) + "\nquoted: " + fwfuzz::printable(quoted));
  }
  const std::u16string line = wincmd::command_line(program, args);
  std::vector<std::u16string> expected{program};
  expected.insert(expected.end(), args.begin(), args.end());
  const auto split = fwfuzz::split_windows_command_line(line);
  FW_FUZZ_CHECK(split == expected, "line: " + fwfuzz::printable(line) + "\nexpected: " + describe(expected) +
                                       "\nsplit: " + describe(split));
}

// The command interpreter toggles its quote state at every double quote and knows no escape
// inside quotes: every argument unit must lie between quotes, so that & | < > ^ ( ) stay text.
void check_batch_line(const std::u16string& batch, const std::vector<std::u16string>& args) {
  const auto line = wincmd::batch_command_line(u"C:\\Windows\\system32\\cmd.exe", batch, args);
  bool unsafe = contains(batch, std::u16string_view(u"%\r\n\0\"", 5));
  for (const auto& a : args) unsafe = unsafe || contains(a, std::u16string_view(u"%\r\n\0", 4));
  FW_FUZZ_CHECK(line.has_value() == !unsafe, "batch: " + fwfuzz::printable(batch) + "\nargs: " + describe(args));
  if (!line) return;
  const std::u16string_view head = u"\"C:\\Windows\\system32\\cmd.exe\" /e:ON /v:OFF /d /c \"";
  FW_FUZZ_CHECK(line->starts_with(head) && line->ends_with(u"\""), fwfuzz::printable(*line));
  // What the interpreter runs: the text inside the outer pair of quotes after /c.
  const std::u16string_view inner = std::u16string_view(*line).substr(head.size(), line->size() - head.size() - 1);
  bool quoted = false;
  for (const char16_t c : inner) {
    if (c == u'"') {
      quoted = !quoted;
    } else {
      FW_FUZZ_CHECK(quoted || c == u' ', "unit outside quotes in " + fwfuzz::printable(*line));
    }
  }
  FW_FUZZ_CHECK(!quoted, "unbalanced quotes in " + fwfuzz::printable(*line));
}

// Entries written back with quotes around any that hold ";" split into the same entries.
void check_search_path(const std::u16string& value) {
  const auto entries = wincmd::split_search_path(value);
  std::u16string joined;
  for (const auto& e : entries) {
    FW_FUZZ_CHECK(!e.empty() && e.find(u'"') == std::u16string::npos, describe(entries));
    if (!joined.empty()) joined += u';';
    joined += e.find(u';') == std::u16string::npos ? e : u"\"" + e + u"\"";
  }
  FW_FUZZ_CHECK(wincmd::split_search_path(joined) == entries, "value: " + fwfuzz::printable(value) + "\nentries: " + describe(entries));
}

// Fields taken pairwise as name and value: the block of the variables reads back as them, as
// long as each name is one the block can hold (not empty, no "=" after its first unit, no zero).
void check_environment(const std::vector<std::u16string>& fields) {
  wincmd::EnvVars vars;
  for (std::size_t i = 0; i + 1 < fields.size(); i += 2) vars.emplace_back(fields[i], fields[i + 1]);
  const auto block = wincmd::environment_block(vars);
  FW_FUZZ_CHECK(block.size() >= 2 && block.ends_with(std::u16string_view(u"\0\0", 2)), describe(fields));
  const bool representable = std::all_of(vars.begin(), vars.end(), [](const auto& v) {
    return !v.first.empty() && v.first.find(u'=', 1) == std::u16string::npos && v.first.find(u'\0') == std::u16string::npos &&
           v.second.find(u'\0') == std::u16string::npos;
  });
  if (representable) FW_FUZZ_CHECK(wincmd::parse_environment_block(block) == vars, describe(fields));

  // Merging keeps one variable per name, sorted without case, the later pair's value winning.
  const auto merged = wincmd::merge_environment({}, vars);
  for (std::size_t i = 1; i < merged.size(); ++i)
    FW_FUZZ_CHECK(wincmd::compare_ignore_case(merged[i - 1].first, merged[i].first) < 0, describe(fields));
  for (const auto& [name, value] : vars) {
    const auto it = std::find_if(merged.begin(), merged.end(),
                                 [&](const auto& m) { return wincmd::compare_ignore_case(m.first, name) == 0; });
    FW_FUZZ_CHECK(it != merged.end(), describe(fields));
    const auto last = std::find_if(vars.rbegin(), vars.rend(),
                                   [&](const auto& v) { return wincmd::compare_ignore_case(v.first, name) == 0; });
    FW_FUZZ_CHECK(it->second == last->second, describe(fields));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto fields = fwfuzz::u16_fields({data, size});
  const std::vector<std::u16string> args(fields.begin() + 1, fields.end());
  check_command_line(fields[0], args);
  check_batch_line(fields[0], args);
  for (const auto& f : fields) check_search_path(f);
  check_environment(fields);
  return 0;
}
