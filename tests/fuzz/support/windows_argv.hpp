// The Windows C runtime's command-line splitting (the rules Microsoft documents for argv and
// CommandLineToArgvW), written independently of the quoting code it is used to check.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fwfuzz {

// Splits a command line into argv. The system passes the line as a zero-terminated string, so
// a zero unit ends it.
//  - argv[0], the program: a double quote opens or closes a quoted part and is dropped; outside
//    quotes a space or tab ends it. Backslashes are ordinary there.
//  - Further arguments are separated by runs of spaces and tabs outside quotes.
//  - 2n backslashes before a double quote give n backslashes, and the quote opens or closes a
//    quoted part; 2n+1 backslashes before a double quote give n backslashes and a literal quote.
//    Backslashes before anything else are literal.
//  - Inside a quoted part, two double quotes give one literal quote and the part goes on.
//  - A line that ends inside a quoted part ends the argument there.
inline std::vector<std::u16string> split_windows_command_line(std::u16string_view line) {
  line = line.substr(0, line.find(u'\0'));
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  std::vector<std::u16string> argv;
  std::size_t i = 0;

  std::u16string program;
  bool quoted = false;
  for (; i < line.size(); ++i) {
    const char16_t c = line[i];
    if (c == u'"') {
      quoted = !quoted;
    } else if (!quoted && blank(c)) {
      break;
    } else {
      program += c;
    }
  }
  argv.push_back(std::move(program));

  for (;;) {
    while (i < line.size() && blank(line[i])) ++i;
    if (i == line.size()) break;
    std::u16string arg;
    quoted = false;
    while (i < line.size() && (quoted || !blank(line[i]))) {
      const char16_t c = line[i];
      if (c == u'\\') {
        std::size_t run = 0;
        while (i + run < line.size() && line[i + run] == u'\\') ++run;
        i += run;
        if (i < line.size() && line[i] == u'"') {
          arg.append(run / 2, u'\\');
          if (run % 2 == 1) {
            arg += u'"';
            ++i;
          }
          // With an even run the quote is read as a quote by the next round.
        } else {
          arg.append(run, u'\\');
        }
      } else if (c == u'"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
          arg += u'"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += c;
        ++i;
      }
    }
    argv.push_back(std::move(arg));
  }
  return argv;
}

}  // namespace fwfuzz
