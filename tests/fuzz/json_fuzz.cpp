// The protocol's JSON reader and writer: whatever parses serialises to a fixed point that parses
// back to an equal value; the depth limit only ever refuses, never changes, a value.
#include <cstdint>
#include <string>

#include "support/check.hpp"
#include "support/input.hpp"
#include "text/utf.hpp"
#include "webhost/json.hpp"

namespace json = framewell_desktop::webhost::json;

namespace {

// Every typed read agrees with the value's kind, and a member lookup finds the last member of
// that name, as the protocol code relies on.
void check_reads(const json::Value& v, int budget) {
  if (budget <= 0) return;
  const int kinds = v.is_null() + v.is_bool() + v.is_number() + v.is_string() + v.is_array() + v.is_object();
  FW_FUZZ_CHECK(kinds == 1, json::serialize(v));
  FW_FUZZ_CHECK(v.as_bool().has_value() == v.is_bool(), json::serialize(v));
  FW_FUZZ_CHECK(v.as_number().has_value() == v.is_number(), json::serialize(v));
  if (const auto i = v.as_integer()) {
    FW_FUZZ_CHECK(static_cast<double>(*i) == *v.as_number(), json::serialize(v));
    FW_FUZZ_CHECK(json::serialize(v) == std::to_string(*i), json::serialize(v));
  }
  if (const auto* s = v.as_string()) FW_FUZZ_CHECK(framewell_desktop::text::is_valid_utf8(*s), json::quote(*s));
  if (const auto* a = v.as_array())
    for (const auto& item : *a) check_reads(item, budget - 1);
  if (const auto* o = v.as_object()) {
    for (const auto& [key, member] : *o) {
      const json::Value* found = v.find(key);
      FW_FUZZ_CHECK(found != nullptr, json::quote(key));
      const json::Value* last = nullptr;
      for (const auto& [k, m] : *o)
        if (k == key) last = &m;
      FW_FUZZ_CHECK(found == last, json::quote(key));
      FW_FUZZ_CHECK(v.string_at(key).has_value() == found->is_string(), json::quote(key));
      check_reads(member, budget - 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fwfuzz::as_text(data, size);
  const auto parsed = json::parse(input);
  if (!parsed) {
    FW_FUZZ_CHECK(parsed.error().starts_with("invalid JSON at offset "), parsed.error());
    return 0;
  }
  const std::string text = json::serialize(*parsed);
  FW_FUZZ_CHECK(framewell_desktop::text::is_valid_utf8(text), fwfuzz::printable(text));
  for (const char c : text) FW_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20, fwfuzz::printable(text));

  const auto again = json::parse(text);
  FW_FUZZ_CHECK(again.has_value(), fwfuzz::printable(text) + "\n" + (again ? "" : again.error()));
  FW_FUZZ_CHECK(*again == *parsed, "input: " + fwfuzz::printable(input) + "\nwritten: " + fwfuzz::printable(text));
  FW_FUZZ_CHECK(json::serialize(*again) == text, fwfuzz::printable(text));

  // A lower depth limit refuses this text or gives the same value; never a different one.
  for (const int depth : {0, 1, 2, 8}) {
    const auto limited = json::parse(input, depth);
    if (limited) FW_FUZZ_CHECK(*limited == *parsed, "depth " + std::to_string(depth));
  }
  check_reads(*parsed, 64);
  return 0;
}
