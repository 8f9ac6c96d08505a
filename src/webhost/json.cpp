// JSON parsing and serialization for the engine's protocol messages.
#include "webhost/json.hpp"

#include <charconv>
#include <cmath>

#include "text/utf.hpp"

namespace framewell_desktop::webhost::json {

std::optional<bool> Value::as_bool() const {
  if (auto* b = std::get_if<bool>(&v_)) return *b;
  return std::nullopt;
}

std::optional<double> Value::as_number() const {
  if (auto* d = std::get_if<double>(&v_)) return *d;
  return std::nullopt;
}

// Accepts only whole numbers within plus or minus 2^53, where every integer is exact in a double;
// 3.5 and 1e300 both give nullopt.
std::optional<std::int64_t> Value::as_integer() const {
  auto d = as_number();
  constexpr double limit = 9007199254740992.0;  // 2^53
  if (!d || std::trunc(*d) != *d || *d > limit || *d < -limit) return std::nullopt;
  return static_cast<std::int64_t>(*d);
}

// The scan does not stop at the first hit, so with duplicate keys the last one wins. A value that
// is not an object finds nothing.
const Value* Value::find(std::string_view key) const {
  const Object* o = as_object();
  if (o == nullptr) return nullptr;
  const Value* found = nullptr;
  for (const auto& [k, v] : *o)
    if (k == key) found = &v;
  return found;
}

// A missing key and a value that is not a string both give nullopt.
std::optional<std::string> Value::string_at(std::string_view key) const {
  const Value* v = find(key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return *v->as_string();
}

std::optional<std::int64_t> Value::integer_at(std::string_view key) const {
  const Value* v = find(key);
  // A non-integral number gives nullopt too, by way of as_integer.
  if (v == nullptr) return std::nullopt;
  return v->as_integer();
}

namespace {

// A recursive descent over the text with one cursor, pos_. Every error message carries the offset
// the cursor had reached, and max_depth_ bounds the recursion.
class Parser {
 public:
  Parser(std::string_view text, int max_depth) : s_(text), max_depth_(max_depth) {}

  std::expected<Value, std::string> run() {
    skip_ws();
    auto v = value(0);
    if (!v) return v;
    skip_ws();
    // Whitespace is allowed around the value; anything else after it fails the whole parse.
    if (pos_ != s_.size()) return fail("unexpected text after the JSON value");
    return v;
  }

 private:
  std::unexpected<std::string> fail(std::string_view what) const {
    return std::unexpected("invalid JSON at offset " + std::to_string(pos_) + ": " + std::string(what));
  }

  void skip_ws() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }

  bool literal(std::string_view word) {
    // substr clamps at the end of the text, so a cut-off "tru" simply fails to match. The cursor
    // moves only on a full match.
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // `depth` counts the arrays and objects around the value.
  std::expected<Value, std::string> value(int depth) {
    if (pos_ >= s_.size()) return fail("unexpected end of text");
    const char c = s_[pos_];
    if (c == '{') return object(depth);
    if (c == '[') return array(depth);
    if (c == '"') {
      auto str = string();
      if (!str) return std::unexpected(str.error());
      return Value(std::move(*str));
    }
    // The literals are matched as prefixes: "nullx" reads "null", and the leftover "x" then fails
    // in the caller.
    if (literal("true")) return Value(true);
    if (literal("false")) return Value(false);
    if (literal("null")) return Value(nullptr);
    if (c == '-' || (c >= '0' && c <= '9')) return number();
    return fail("unexpected character");
  }

  // Checks the JSON number grammar first: no '+' sign, a fraction and an exponent each need at
  // least one digit. Only then does from_chars convert exactly the span that was checked.
  std::expected<Value, std::string> number() {
    const std::size_t start = pos_;
    if (s_[pos_] == '-') ++pos_;
    auto digits = [&] {
      const std::size_t d = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      return pos_ - d;
    };
    // A leading zero is consumed alone, so "012" reads 0 and the "12" that is left fails later as
    // trailing text.
    if (pos_ < s_.size() && s_[pos_] == '0') {
      ++pos_;
    } else if (digits() == 0) {
      return fail("malformed number");
    }
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      if (digits() == 0) return fail("malformed number");
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (digits() == 0) return fail("malformed number");
    }
    double d = 0;
    auto [p, ec] = std::from_chars(s_.data() + start, s_.data() + pos_, d);
    // Refuses a value such as "1e400" instead of letting it become infinity.
    if (ec == std::errc::result_out_of_range) return fail("number out of range");
    if (ec != std::errc() || p != s_.data() + pos_) return fail("malformed number");
    return Value(d);
  }

  std::optional<unsigned> hex4() {
    // Needs four hex digits left in the text; on a non-hex digit the cursor has already moved, but
    // every caller fails at that point anyway.
    if (s_.size() - pos_ < 4) return std::nullopt;
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = s_[pos_++];
      v <<= 4;
      if (h >= '0' && h <= '9') v |= h - '0';
      else if (h >= 'a' && h <= 'f') v |= h - 'a' + 10;
      else if (h >= 'A' && h <= 'F') v |= h - 'A' + 10;
      else return std::nullopt;
    }
    return v;
  }

  // Copies raw bytes through and decodes escapes, then validates the whole result as UTF-8 once at
  // the end.
  std::expected<std::string, std::string> string() {
    ++pos_;  // opening quote
    std::string out;
    while (true) {
      if (pos_ >= s_.size()) return fail("unterminated string");
      const unsigned char c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        break;
      }
      // Raw bytes below 0x20 must be escaped in JSON. Bytes at 0x80 and above pass here and are
      // checked by the final UTF-8 test.
      if (c < 0x20) return fail("control character in string");
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        ++pos_;
        continue;
      }
      ++pos_;
      if (pos_ >= s_.size()) return fail("unterminated string");
      const char e = s_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          auto u = hex4();
          if (!u) return fail("malformed \\u escape");
          char32_t cp = *u;
          if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(pos_, 2) == "\\u") {
            const std::size_t save = pos_;
            pos_ += 2;
            auto lo = hex4();
            if (lo && *lo >= 0xDC00 && *lo <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (*lo - 0xDC00);
            } else {
              // Without a valid low surrogate the cursor goes back, so the second escape is read
              // on its own in the next pass.
              pos_ = save;
            }
          }
          // A lone surrogate cannot be held in UTF-8 text.
          if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
          text::append_utf8(out, cp);
          break;
        }
        default: return fail("unknown escape");
      }
    }
    if (!text::is_valid_utf8(out)) return fail("string is not valid UTF-8");
    return out;
  }

  std::expected<Value, std::string> array(int depth) {
    // The depth check comes before "[" is consumed, so with max_depth 2 "[[1]]" parses and
    // "[[[1]]]" fails; max_depth 0 refuses any array or object.
    if (depth >= max_depth_) return fail("nesting too deep");
    ++pos_;
    Array items;
    skip_ws();
    // Only an immediate "]" gives an empty array. After a comma the loop demands a value, so
    // "[1,]" and "[,]" fail.
    if (pos_ < s_.size() && s_[pos_] == ']') {
      ++pos_;
      return Value(std::move(items));
    }
    while (true) {
      skip_ws();
      auto v = value(depth + 1);
      if (!v) return v;
      items.push_back(std::move(*v));
      skip_ws();
      if (pos_ >= s_.size()) return fail("unterminated array");
      if (s_[pos_] == ',') { ++pos_; continue; }
      if (s_[pos_] == ']') { ++pos_; return Value(std::move(items)); }
      return fail("expected ',' or ']'");
    }
  }

  std::expected<Value, std::string> object(int depth) {
    if (depth >= max_depth_) return fail("nesting too deep");
    ++pos_;
    Object members;
    skip_ws();
    if (pos_ < s_.size() && s_[pos_] == '}') {
      ++pos_;
      return Value(std::move(members));
    }
    while (true) {
      skip_ws();
      if (pos_ >= s_.size() || s_[pos_] != '"') return fail("expected a member name");
      auto key = string();
      if (!key) return std::unexpected(key.error());
      skip_ws();
      if (pos_ >= s_.size() || s_[pos_] != ':') return fail("expected ':'");
      ++pos_;
      skip_ws();
      auto v = value(depth + 1);
      if (!v) return v;
      // Members keep their order of appearance, duplicates included, and find() later returns the
      // last of them.
      members.emplace_back(std::move(*key), std::move(*v));
      skip_ws();
      if (pos_ >= s_.size()) return fail("unterminated object");
      if (s_[pos_] == ',') { ++pos_; continue; }
      if (s_[pos_] == '}') { ++pos_; return Value(std::move(members)); }
      return fail("expected ',' or '}'");
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  int max_depth_;
};

void quote_to(std::string& out, std::string_view raw) {
  // Text that is not valid UTF-8 goes through utf8_lossy first.
  const std::string text = text::is_valid_utf8(raw) ? std::string(raw) : text::utf8_lossy(raw);
  out.push_back('"');
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c < 0x20) {
      static constexpr char hex[] = "0123456789abcdef";
      out += "\\u00";
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    } else {
      out.push_back(ch);
    }
  }
  out.push_back('"');
}

}  // namespace

// max_depth bounds the nesting of arrays and objects, as value() counts it.
std::expected<Value, std::string> parse(std::string_view text, int max_depth) { return Parser(text, max_depth).run(); }

std::string quote(std::string_view text) {
  std::string out;
  quote_to(out, text);
  return out;
}

void serialize_to(std::string& out, const Value& value) {
  if (value.is_null()) {
    out += "null";
  } else if (auto b = value.as_bool()) {
    out += *b ? "true" : "false";
  } else if (auto d = value.as_number()) {
    // JSON has no form for NaN or infinity, so they are written as null.
    if (!std::isfinite(*d)) {
      out += "null";
    } else if (auto i = value.as_integer()) {
      out += std::to_string(*i);
    } else {
      char buf[64];
      // Any other finite double is written in its shortest round-trip form, which fits easily in
      // 64 characters.
      auto [p, ec] = std::to_chars(buf, buf + sizeof buf, *d);
      out.append(buf, p);
    }
  } else if (auto* s = value.as_string()) {
    quote_to(out, *s);
  } else if (auto* a = value.as_array()) {
    out.push_back('[');
    for (std::size_t i = 0; i < a->size(); ++i) {
      if (i) out.push_back(',');
      serialize_to(out, (*a)[i]);
    }
    out.push_back(']');
  } else if (auto* o = value.as_object()) {
    out.push_back('{');
    for (std::size_t i = 0; i < o->size(); ++i) {
      if (i) out.push_back(',');
      // Keys are quoted the same way as string values.
      quote_to(out, (*o)[i].first);
      out.push_back(':');
      serialize_to(out, (*o)[i].second);
    }
    out.push_back('}');
  }
}

std::string serialize(const Value& value) {
  std::string out;
  serialize_to(out, value);
  return out;
}

}  // namespace framewell_desktop::webhost::json
