// The protocol's JSON: what parses to what, what is refused, and what serialization writes.
#include <gtest/gtest.h>

#include "webhost/json.hpp"

namespace framewell_desktop::webhost::json {
namespace {

TEST(Json, ParsesAndWritesBackCompactly) {
  const std::pair<const char*, const char*> cases[] = {
      {" {\"id\" : 1, \"result\": {}} ", R"({"id":1,"result":{}})"},
      {"[true,false,null]", "[true,false,null]"},
      {"-0.5e1", "-5"},
      {"1.25", "1.25"},
      {"9007199254740993", "9007199254740992"},  // beyond 2^53 a number is a double
      {R"("a\"b\\c\/d\n\t")", R"("a\"b\\c/d\u000a\u0009")"},
      {R"("\u00e9\ud83d\ude00")", "\"\xC3\xA9\xF0\x9F\x98\x80\""},
      {R"("\ud800x")", "\"\xEF\xBF\xBDx\""},  // a lone surrogate cannot be kept
      {R"({"a":[1,{"b":[]}]})", R"({"a":[1,{"b":[]}]})"},
  };
  for (const auto& [in, out] : cases) {
    auto v = parse(in);
    ASSERT_TRUE(v.has_value()) << in << ": " << v.error();
    EXPECT_EQ(serialize(*v), out) << in;
  }
}

TEST(Json, RefusesMalformedTruncatedAndHostileText) {
  // Three hundred opening brackets are both unclosed and deeper than the default limit of 256.
  const std::string deep(300, '[');
  const char* const cases[] = {
      "", "{", "{\"a\":1", "{\"a\" 1}", "[1,]", "[1 2]", "01", "1.", "-", "+1", ".5", "1e", "tru", "nul",
      "\"abc", "\"\\x\"", "\"\\u12\"", "\"a\x01\"", "{1:2}", "1 2", "\"\xFF\"", "1e999", "NaN",
  };
  for (const char* text : cases) EXPECT_FALSE(parse(text).has_value()) << text;
  EXPECT_FALSE(parse(deep).has_value());
  // The length of 4 keeps the NUL byte in the string, so a valid value followed by a stray NUL
  // must still be refused.
  auto embedded = parse(std::string("[1]\0", 4));
  EXPECT_FALSE(embedded.has_value());
}

// `levels` arrays or objects inside one another, the innermost empty or holding a number.
std::string nested(int levels, bool objects, bool number_inside) {
  // For example nested(2, true, true) builds "0", then {"a":0}, then {"a":{"a":0}}; without a
  // number the innermost is {} or [], and zero levels always give "0".
  std::string text = number_inside || levels == 0 ? "0" : "";
  for (int i = 0; i < levels; ++i) {
    if (objects) text = text.empty() ? "{}" : "{\"a\":" + text + "}";
    else text = "[" + text + "]";
  }
  return text;
}

TEST(Json, NestingIsLimitedToExactlyTheGivenDepth) {
  const struct {
    int levels;
    int limit;
    bool accepted;
  } cases[] = {
      {256, 256, true}, {257, 256, false}, {64, 64, true}, {65, 64, false},
      {1, 1, true},     {2, 1, false},     {0, 0, true},   {1, 0, false},
  };
  // Each depth is tried with arrays and objects, empty and around a number, so a limit of N
  // accepts exactly N levels whatever the innermost value; a bare number counts as depth 0.
  for (const auto& c : cases)
    for (const bool objects : {false, true})
      for (const bool number_inside : {false, true}) {
        const std::string text = nested(c.levels, objects, number_inside);
        const auto parsed = parse(text, c.limit);
        EXPECT_EQ(parsed.has_value(), c.accepted)
            << c.levels << (objects ? " objects" : " arrays") << (number_inside ? " around a number" : "")
            << " with limit " << c.limit << ": " << text.substr(0, 24) << "...";
        // The reason is checked only for texts that should be refused and were.
        if (!c.accepted && !parsed) {
          EXPECT_NE(parsed.error().find("nesting too deep"), std::string::npos) << parsed.error();
        }
      }
  // The default limit is 256.
  EXPECT_TRUE(parse(nested(256, true, false)).has_value());
  EXPECT_FALSE(parse(nested(257, false, false)).has_value());
}

TEST(Json, TypedReadsAnswerNothingForOtherTypes) {
  auto v = parse(R"({"id":7,"f":1.5,"s":"x","id":8,"big":1e300})");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->integer_at("id"), 8);  // the last of a repeated key
  EXPECT_EQ(v->integer_at("f"), std::nullopt);
  // 1e300 is a number but too large for an integer, so integer_at gives nothing rather than a
  // clipped value.
  EXPECT_EQ(v->integer_at("big"), std::nullopt);
  EXPECT_EQ(v->integer_at("s"), std::nullopt);
  EXPECT_EQ(v->string_at("s"), "x");
  EXPECT_EQ(v->string_at("id"), std::nullopt);
  EXPECT_EQ(v->find("missing"), nullptr);
  // find on a value that is not an object gives null instead of failing.
  EXPECT_EQ(Value(Array{}).find("id"), nullptr);
}

TEST(Json, SerializesTextThatIsNotUtf8AsReplacement) {
  EXPECT_EQ(quote(std::string("a\xFF", 2)), "\"a\xEF\xBF\xBD\"");
  EXPECT_EQ(quote(std::string("\x00\x1f\x7f", 3)), std::string("\"\\u0000\\u001f\x7f\""));
  // A non-finite double has no JSON form and is written as null.
  EXPECT_EQ(serialize(Value(std::numeric_limits<double>::infinity())), "null");
}

}  // namespace
}  // namespace framewell_desktop::webhost::json
