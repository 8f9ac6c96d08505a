// A small JSON value with a strict parser and a compact serializer, for the engine's protocol.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace framewell_desktop::webhost::json {

class Value;
using Array = std::vector<Value>;
// Members keep their order; a repeated key keeps its last value when looked up.
using Object = std::vector<std::pair<std::string, Value>>;

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(int n) : v_(static_cast<double>(n)) {}
  Value(std::int64_t n) : v_(static_cast<double>(n)) {}
  Value(std::uint32_t n) : v_(static_cast<double>(n)) {}
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(std::move(o)) {}

  bool is_null() const { return std::holds_alternative<std::monostate>(v_); }
  bool is_bool() const { return std::holds_alternative<bool>(v_); }
  bool is_number() const { return std::holds_alternative<double>(v_); }
  bool is_string() const { return std::holds_alternative<std::string>(v_); }
  bool is_array() const { return std::holds_alternative<Array>(v_); }
  bool is_object() const { return std::holds_alternative<Object>(v_); }

  // Typed reads that answer nothing when the value has another type.
  std::optional<bool> as_bool() const;
  std::optional<double> as_number() const;
  // A number that is a whole value within the exactly representable range.
  std::optional<std::int64_t> as_integer() const;
  const std::string* as_string() const { return std::get_if<std::string>(&v_); }
  const Array* as_array() const { return std::get_if<Array>(&v_); }
  const Object* as_object() const { return std::get_if<Object>(&v_); }

  // The member of an object, or nullptr when this is no object or the key is absent.
  const Value* find(std::string_view key) const;
  // Convenience reads along a member path; nothing when a step is missing or of another type.
  std::optional<std::string> string_at(std::string_view key) const;
  std::optional<std::int64_t> integer_at(std::string_view key) const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::variant<std::monostate, bool, double, std::string, Array, Object> v_;
};

// Parses one complete JSON text (RFC 8259). White space may surround it; nothing else may follow.
// More than max_depth arrays and objects inside one another are refused, so hostile input cannot
// exhaust the stack.
std::expected<Value, std::string> parse(std::string_view text, int max_depth = 256);

// Compact serialization; strings are written as UTF-8 with ill-formed bytes replaced by U+FFFD.
std::string serialize(const Value& value);
void serialize_to(std::string& out, const Value& value);
// A JSON string literal of the text.
std::string quote(std::string_view text);

}  // namespace framewell_desktop::webhost::json
