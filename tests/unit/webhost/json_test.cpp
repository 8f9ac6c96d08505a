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
  const std::string deep(300, '[');
  const char* const cases[] = {
      "", "{", "{\"a\":1", "{\"a\" 1}", "[1,]", "[1 2]", "01", "1.", "-", "+1", ".5", "1e", "tru", "nul",
      "\"abc", "\"\\x\"", "\"\\u12\"", "\"a\x01\"", "{1:2}", "1 2", "\"\xFF\"", "1e999", "NaN",
  };
  for (const char* text : cases) EXPECT_FALSE(parse(text).has_value()) << text;
  EXPECT_FALSE(parse(deep).has_value());
  auto embedded = parse(std::string("[1]\0", 4));
  EXPECT_FALSE(embedded.has_value());
}

TEST(Json, TypedReadsAnswerNothingForOtherTypes) {
  auto v = parse(R"({"id":7,"f":1.5,"s":"x","id":8,"big":1e300})");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->integer_at("id"), 8);  // the last of a repeated key
  EXPECT_EQ(v->integer_at("f"), std::nullopt);
  EXPECT_EQ(v->integer_at("big"), std::nullopt);
  EXPECT_EQ(v->integer_at("s"), std::nullopt);
  EXPECT_EQ(v->string_at("s"), "x");
  EXPECT_EQ(v->string_at("id"), std::nullopt);
  EXPECT_EQ(v->find("missing"), nullptr);
  EXPECT_EQ(Value(Array{}).find("id"), nullptr);
}

TEST(Json, SerializesTextThatIsNotUtf8AsReplacement) {
  EXPECT_EQ(quote(std::string("a\xFF", 2)), "\"a\xEF\xBF\xBD\"");
  EXPECT_EQ(quote(std::string("\x00\x1f\x7f", 3)), std::string("\"\\u0000\\u001f\x7f\""));
  EXPECT_EQ(serialize(Value(std::numeric_limits<double>::infinity())), "null");
}

}  // namespace
}  // namespace framewell_desktop::webhost::json
