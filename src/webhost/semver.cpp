// Strict Semantic Versioning 2.0.0 parser.
#include "webhost/semver.hpp"

#include <limits>

namespace framewell_desktop::webhost {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) {
  for (char c : s)
    if (!is_digit(c)) return false;
  return true;
}

// Rejects the empty text, any non-digit and a leading zero other than "0" itself, so "0" parses
// but "01" does not. The overflow test runs before each step: value may grow only while value ≤
// (max − digit) / 10, which keeps value * 10 + digit within 64 bits.
std::expected<std::uint64_t, std::string> parse_number(std::string_view part, std::string_view what) {
  if (part.empty()) return std::unexpected("empty " + std::string(what) + " number");
  if (!all_digits(part)) return std::unexpected(std::string(what) + " number is not a decimal number");
  if (part.size() > 1 && part[0] == '0') return std::unexpected(std::string(what) + " number has a leading zero");
  std::uint64_t value = 0;
  for (char c : part) {
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      return std::unexpected(std::string(what) + " number does not fit in 64 bits");
    value = value * 10 + digit;
  }
  return value;
}

// Splits on every ".", so a leading, trailing or doubled dot yields an empty identifier and fails,
// as does "1.0.0-". Only pre-release identifiers get the leading-zero rule: "-rc.01" fails while
// "+build.01" passes.
std::expected<std::vector<std::string>, std::string> parse_identifiers(std::string_view part, bool pre_release) {
  const std::string_view what = pre_release ? "pre-release" : "build metadata";
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = part.find('.', start);
    const std::string_view id = part.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return std::unexpected("empty " + std::string(what) + " identifier");
    for (char c : id)
      if (!is_identifier_char(c))
        return std::unexpected(std::string(what) + " identifier \"" + std::string(id) +
                               "\" holds a character other than [0-9A-Za-z-]");
    if (pre_release && id.size() > 1 && id[0] == '0' && all_digits(id))
      return std::unexpected("numeric pre-release identifier \"" + std::string(id) + "\" has a leading zero");
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

std::expected<SemVer, std::string> parse(std::string_view text) {
  SemVer v;
  // Build metadata may contain "-", so it is split off first.
  std::string_view rest = text;
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    auto build = parse_identifiers(rest.substr(plus + 1), false);
    if (!build) return std::unexpected(build.error());
    v.build = std::move(*build);
    rest = rest.substr(0, plus);
  }
  // The first "-" left ends the core, because the numbers hold only digits and dots;
  // "1.2.3-rc-1+x-y" yields build ["x-y"] and pre-release ["rc-1"].
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    auto pre = parse_identifiers(rest.substr(dash + 1), true);
    if (!pre) return std::unexpected(pre.error());
    v.pre_release = std::move(*pre);
    rest = rest.substr(0, dash);
  }
  std::uint64_t* const fields[] = {&v.major, &v.minor, &v.patch};
  const std::string_view names[] = {"major", "minor", "patch"};
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = rest.find('.');
    if (i < 2 && dot == std::string_view::npos) return std::unexpected("expected MAJOR.MINOR.PATCH");
    if (i == 2 && dot != std::string_view::npos) return std::unexpected("more than three version numbers");
    auto number = parse_number(rest.substr(0, dot), names[i]);
    if (!number) return std::unexpected(number.error());
    *fields[i] = *number;
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  }
  return v;
}

}  // namespace

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  auto v = parse(text);
  // Every inner error gets the whole input in front, e.g. invalid semantic version "1.02.0": minor
  // number has a leading zero.
  if (!v) return std::unexpected("invalid semantic version \"" + std::string(text) + "\": " + v.error());
  return v;
}

}  // namespace framewell_desktop::webhost
