// Semantic Versioning 2.0.0 versions: the parsed record and its strict parser.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace framewell_desktop::webhost {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;  // identifiers after "-", in order
  std::vector<std::string> build;        // identifiers after "+", in order
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]" exactly: no surrounding white space, no "v" prefix,
// no leading zeros in numbers or numeric pre-release identifiers, each number within 64 bits.
// The error names the text and what is wrong with it.
std::expected<SemVer, std::string> parse_semver(std::string_view text);

}  // namespace framewell_desktop::webhost
