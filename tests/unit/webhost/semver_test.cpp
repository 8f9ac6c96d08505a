// Semantic versions: valid texts and their parts, and the texts the rules exclude.
#include <gtest/gtest.h>

#include "webhost/semver.hpp"

using framewell_desktop::webhost::parse_semver;
using framewell_desktop::webhost::SemVer;

// Each text must parse to exactly these fields. The last case is 2^64 - 1, the largest major part
// accepted; the invalid list shows that one more is refused.
TEST(SemVer, ValidTexts) {
  const struct {
    const char* text;
    SemVer expected;
  } cases[] = {
      {"0.1.1", {0, 1, 1, {}, {}}},
      {"0.0.0", {0, 0, 0, {}, {}}},
      {"10.20.30", {10, 20, 30, {}, {}}},
      {"1.0.0-alpha", {1, 0, 0, {"alpha"}, {}}},
      {"1.0.0-alpha.1", {1, 0, 0, {"alpha", "1"}, {}}},
      {"1.0.0-0.3.7", {1, 0, 0, {"0", "3", "7"}, {}}},
      {"1.0.0-x-y-z.--", {1, 0, 0, {"x-y-z", "--"}, {}}},
      {"1.0.0-alpha0.0a", {1, 0, 0, {"alpha0", "0a"}, {}}},  // leading zero allowed when not numeric
      {"1.0.0+001", {1, 0, 0, {}, {"001"}}},                 // build metadata may have leading zeros
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}}},
      {"1.0.0+21AF26D3----117B344092BD", {1, 0, 0, {}, {"21AF26D3----117B344092BD"}}},
      {"1.2.3-rc-1+build-2", {1, 2, 3, {"rc-1"}, {"build-2"}}},
      {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, {}, {}}},
  };
  for (const auto& c : cases) {
    auto v = parse_semver(c.text);
    // ASSERT rather than EXPECT stops the case when parsing fails, so the next line never
    // dereferences an empty result. v.error() is only streamed, and so only read, when the check
    // fails.
    ASSERT_TRUE(v.has_value()) << c.text << ": " << v.error();
    EXPECT_EQ(*v, c.expected) << c.text;
  }
}

// Refused texts include parts missing or added, empty parts or identifiers, leading zeros in
// numeric parts and in numeric prerelease identifiers, characters outside ASCII letters, digits
// and hyphen, surrounding spaces, a "v" prefix, a second "+" and numbers past 2^64 - 1.
TEST(SemVer, InvalidTexts) {
  const char* const cases[] = {
      "",
      "1",
      "1.2",
      "1.2.3.4",
      "1.2.",
      ".1.2",
      "1..2",
      "v1.2.3",
      " 1.2.3",
      "1.2.3 ",
      "01.2.3",
      "1.02.3",
      "1.2.03",
      "1.2.3-",
      "1.2.3+",
      "1.2.3-alpha..1",
      "1.2.3-alpha.",
      "1.2.3-01",
      "1.2.3-alpha.01",
      "1.2.3-alpha_beta",
      "1.2.3+build..1",
      "1.2.3+build+more",
      "1.2.3-é",
      "-1.2.3",
      "1.-2.3",
      "1.2.3a",
      "18446744073709551616.0.0",
      "99999999999999999999999.0.0",
  };
  for (const char* text : cases) {
    auto v = parse_semver(text);
    ASSERT_FALSE(v.has_value()) << "accepted \"" << text << "\"";
    // Only the start of the message is fixed: the prefix and then the input in quotes. Any text
    // after the closing quote may vary.
    EXPECT_TRUE(v.error().starts_with(std::string("invalid semantic version \"") + text + "\"")) << v.error();
  }
}
