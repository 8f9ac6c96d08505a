// Absolute URL parsing and serialization by the WHATWG URL rules.
#include "webhost/url.hpp"

#include <array>
#include <cstddef>

#include "text/utf.hpp"

namespace framewell_desktop::webhost {

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The percent-encode sets, each a superset of the one before it where the standard says so.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// Every set encodes controls below 0x20, DEL and every byte above 0x7E, so each byte of a
// multi-byte UTF-8 character is escaped on its own; the sets differ only in printable ASCII.
bool in_set(unsigned char b, EncodeSet set) {
  if (b < 0x20 || b > 0x7E) return true;
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
    case EncodeSet::Query:
      return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
    case EncodeSet::SpecialQuery:
      return in_set(b, EncodeSet::Query) || b == '\'';
    case EncodeSet::Path:
      return in_set(b, EncodeSet::Query) || b == '?' || b == '^' || b == '`' || b == '{' || b == '}';
    case EncodeSet::Userinfo:
      return in_set(b, EncodeSet::Path) || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' ||
             (b >= '[' && b <= '^') || b == '|';
  }
  return true;
}

// Encoded bytes use uppercase hex: a space under the Fragment set becomes "%20". '%' is in no set,
// so existing escapes pass through unchanged.
void append_encoded(std::string& out, std::string_view text, EncodeSet set) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (in_set(b, set)) {
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 0xF];
    } else {
      out += c;
    }
  }
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a '%' followed by two hex digits is decoded; "%41b" becomes "Ab", while "%4g" and a
    // trailing "%4" are copied as written.
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_forbidden_host_code_point(char c) {
  switch (c) {
    case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// Domains refuse everything an opaque host refuses plus the C0 controls, '%' and DEL; the check
// runs after percent-decoding, so a '%' from "%25" or a bare "%" is refused.
bool is_forbidden_domain_code_point(char c) {
  const auto b = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || b < 0x20 || c == '%' || b == 0x7F;
}

// One part of a dotted IPv4 address in decimal, octal ("0" prefix) or hex ("0x" prefix).
// Values that do not fit 64 bits are capped: they fail the range checks all the same.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  // A "0x" or "0X" prefix picks hex and any other leading '0' with more text picks octal, so
  // "0x1A" is 26, "017" is 15 and "0" is decimal 0; "0x" alone leaves no digits and yields 0.
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (const char c : part) {
    int digit;
    if (radix == 16 && is_hex(c)) {
      digit = hex_value(c);
    } else if (radix == 10 && is_digit(c)) {
      digit = c - '0';
    } else if (radix == 8 && c >= '0' && c <= '7') {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    // Once value passes 2^40 it stops growing; the largest product ever taken is at most 2^44 +
    // 15, so no overflow occurs and a capped value still exceeds every limit checked later.
    value = value > (1ull << 40) ? value : value * radix + digit;
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// One trailing dot is ignored, so "1.2.3.4." counts. A last part of decimal digits, or one that
// parses as hex or octal such as "0x1f", makes the host an IPv4 address; "a.b" and "a.." do not.
bool ends_in_a_number(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

std::expected<std::string, std::string> parse_ipv4(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::unexpected("invalid IPv4 address");
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto n = parse_ipv4_number(part);
    if (!n) return std::unexpected("invalid IPv4 address");
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::unexpected("invalid IPv4 address");
  }
  const std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::unexpected("invalid IPv4 address");
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift) out += '.';
  }
  return out;
}

// Fills eight 16-bit pieces; compress remembers the piece index where "::" stood, and the pieces
// written after it are moved to the end once the input runs out.
std::expected<std::string, std::string> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) { return i < in.size() ? in[i] : '\0'; };
  const auto fail = [] { return std::unexpected(std::string("invalid IPv6 address")); };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail();
    p += 2;
    compress = ++piece;
  }
  while (p < in.size()) {
    if (piece == 8) return fail();
    // A ':' at the start of a piece means the previous piece's colon was the first half of "::"; a
    // second "::" fails.
    if (in[p] == ':') {
      if (compress) return fail();
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits per piece; a fifth is then neither ':' nor '.' nor the end, so
    // "12345::" fails below.
    while (length < 4 && p < in.size() && is_hex(in[p])) {
      value = value * 16 + hex_value(in[p]);
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return fail();
      p -= length;
      if (piece > 6) return fail();
      int numbers_seen = 0;
      while (p < in.size()) {
        if (numbers_seen > 0) {
          if (in[p] == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return fail();
          }
        }
        if (!is_digit(at(p))) return fail();
        std::optional<unsigned> v4;
        while (is_digit(at(p))) {
          const unsigned n = in[p] - '0';
          // A part that starts with 0 may not continue, so "01" fails; each part also stays at
          // most 255.
          if (!v4) {
            v4 = n;
          } else if (*v4 == 0) {
            return fail();
          } else {
            v4 = *v4 * 10 + n;
          }
          if (*v4 > 255) return fail();
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return fail();
      break;
    }
    // The colon after a piece is consumed here, and a colon ending the input fails, so "1:" is
    // refused while "1::" reaches the compress branch.
    if (at(p) == ':') {
      ++p;
      if (p == in.size()) return fail();
    } else if (p < in.size()) {
      return fail();
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  // For "1::2", compress is 1 and piece ends at 2, so one swap exchanges address[7] and
  // address[1], giving 1:0:0:0:0:0:0:2.
  if (compress) {
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return fail();
  }

  // Serialize, compressing the first longest run of two or more zero pieces.
  std::size_t best_start = 8, best_len = 1;
  // best_len starts at 1, so only runs of two or more zeros qualify, and the strict comparison
  // keeps the first of equal runs; best_start 8 means no run.
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j;
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    // The run writes "::" at the start, or one ':' after the colon the previous piece already
    // wrote, then ignore0 skips its other zeros; 1:0:0:0:0:0:0:2 becomes "[1::2]" and pieces are
    // written in lowercase hex without leading zeros.
    if (i == best_start) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string h;
    unsigned v = address[i];
    do {
      h.insert(h.begin(), hex[v & 0xF]);
      v >>= 4;
    } while (v);
    out += h;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

std::expected<std::string, std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::unexpected("invalid IPv6 address");
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  // Non-special schemes keep an opaque host: forbidden characters fail, '%' is allowed, and
  // controls and non-ASCII bytes are percent-encoded.
  if (!special) {
    for (const char c : input) {
      if (is_forbidden_host_code_point(c)) return std::unexpected("forbidden host code point");
    }
    std::string out;
    append_encoded(out, input, EncodeSet::C0Control);
    return out;
  }
  // Special hosts are percent-decoded and then lowercased, so "EX%41MPLE.com" becomes
  // "example.com"; non-ASCII left after decoding is refused rather than converted.
  const std::string domain = text::utf8_lossy(percent_decode(input));
  std::string ascii;
  for (const char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return std::unexpected("international domain names are not supported");
    }
    ascii += lower(c);
  }
  if (ascii.empty()) return std::unexpected("empty host");
  for (const char c : ascii) {
    if (is_forbidden_domain_code_point(c)) return std::unexpected("forbidden domain code point");
  }
  if (ends_in_a_number(ascii)) return parse_ipv4(ascii);
  return ascii;
}

bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }

// The segment text is still percent-encoded, so "%2e" stands for a dot; lowercasing lets "%2E%2e"
// match, and a two-byte segment can only be "..".
bool is_double_dot(std::string_view s) {
  if (s.size() == 2) return s == "..";
  std::string l;
  for (const char c : s) l += lower(c);
  return l == ".%2e" || l == "%2e." || l == "%2e%2e";
}

// Path segments after the leading "/"; stops before "?" or "#" and returns the rest.
std::string_view parse_path(std::string_view rest, bool special, std::vector<std::string>& path) {
  std::string buffer;
  std::size_t i = 0;
  while (true) {
    const bool end = i >= rest.size();
    const char c = end ? '\0' : rest[i];
    const bool slash = !end && (c == '/' || (special && c == '\\'));
    if (end || slash || c == '?' || c == '#') {
      // At the end of a segment ".." drops the last segment and "." drops nothing; when no slash
      // follows, an empty segment is added so the path keeps its trailing slash. "a/b/../c" gives
      // [a, c] and "a/.." gives [""], written "/".
      if (is_double_dot(buffer)) {
        if (!path.empty()) path.pop_back();
        if (!slash) path.emplace_back();
      } else if (is_single_dot(buffer)) {
        if (!slash) path.emplace_back();
      } else {
        path.push_back(buffer);
      }
      buffer.clear();
      if (!slash) return rest.substr(i);
    } else {
      append_encoded(buffer, std::string_view(&rest[i], 1), EncodeSet::Path);
    }
    ++i;
  }
}

// Query and fragment, from text that starts with "?", "#" or is empty.
void parse_query_and_fragment(std::string_view rest, bool special, Url& url) {
  // The query runs from '?' to the first '#'; emplace makes a "?" with nothing after it an empty
  // but present query. Special schemes also encode the apostrophe.
  if (!rest.empty() && rest.front() == '?') {
    const auto hash = rest.find('#');
    url.query.emplace();
    append_encoded(*url.query, rest.substr(1, hash == std::string_view::npos ? std::string_view::npos : hash - 1),
                   special ? EncodeSet::SpecialQuery : EncodeSet::Query);
    rest = hash == std::string_view::npos ? std::string_view{} : rest.substr(hash);
  }
  if (!rest.empty() && rest.front() == '#') {
    url.fragment.emplace();
    append_encoded(*url.fragment, rest.substr(1), EncodeSet::Fragment);
  }
}

std::expected<void, std::string> parse_authority(std::string_view authority, bool special, Url& url) {
  // The last '@' ends the credentials and the first ':' before it splits username from password;
  // later colons are encoded, so "a:b:c@h" gives password "b%3Ac".
  const auto at = authority.rfind('@');
  if (at != std::string_view::npos) {
    // Every "@" but the last belongs to the credentials, encoded as %40 like the rest of them.
    const auto userinfo = authority.substr(0, at);
    const auto colon = userinfo.find(':');
    append_encoded(url.username, userinfo.substr(0, colon), EncodeSet::Userinfo);
    if (colon != std::string_view::npos) append_encoded(url.password, userinfo.substr(colon + 1), EncodeSet::Userinfo);
    authority.remove_prefix(at + 1);
    if (authority.empty()) return std::unexpected("missing host");
  }
  // The port follows the last ":" outside brackets.
  std::size_t port_colon = std::string_view::npos;
  bool in_brackets = false;
  // The scan stops at the first ':' outside brackets; the text after it must be all digits, so
  // "h:1:2" fails as an invalid port.
  for (std::size_t i = 0; i < authority.size(); ++i) {
    if (authority[i] == '[') in_brackets = true;
    if (authority[i] == ']') in_brackets = false;
    if (authority[i] == ':' && !in_brackets) {
      port_colon = i;
      break;
    }
  }
  const auto host_text = authority.substr(0, port_colon);
  if (host_text.empty()) {
    if (special || port_colon != std::string_view::npos || at != std::string_view::npos) {
      return std::unexpected("missing host");
    }
    url.host = "";
    return {};
  }
  auto host = parse_host(host_text, special);
  if (!host) return std::unexpected(host.error());
  url.host = std::move(*host);
  if (port_colon == std::string_view::npos) return {};
  const auto port_text = authority.substr(port_colon + 1);
  if (port_text.empty()) return {};
  // The range check after each digit keeps the sum far below 2^32. Leading zeros are accepted, so
  // "080" is 80.
  std::uint32_t port = 0;
  for (const char c : port_text) {
    if (!is_digit(c)) return std::unexpected("invalid port number");
    port = port * 10 + (c - '0');
    if (port > 65535) return std::unexpected("port number out of range");
  }
  if (default_port(url.scheme) != port) url.port = static_cast<std::uint16_t>(port);
  return {};
}

}  // namespace

std::expected<Url, std::string> parse_url(std::string_view input) {
  // Leading and trailing C0 controls and spaces go, and tabs and line breaks anywhere.
  std::string cleaned;
  {
    std::size_t begin = 0, end = input.size();
    while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
    for (std::size_t i = begin; i < end; ++i) {
      if (input[i] != '\t' && input[i] != '\n' && input[i] != '\r') cleaned += input[i];
    }
    cleaned = text::utf8_lossy(cleaned);
  }
  std::string_view s = cleaned;

  // The scheme is a letter followed by letters, digits, '+', '-' or '.', then ':'; anything else,
  // such as "1a:b" or text without ':', is reported as relative.
  if (s.empty() || !is_alpha(s[0])) return std::unexpected("relative URL without a base");
  std::size_t i = 1;
  while (i < s.size() && (is_alpha(s[i]) || is_digit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.')) ++i;
  if (i == s.size() || s[i] != ':') return std::unexpected("relative URL without a base");

  Url url;
  for (std::size_t k = 0; k < i; ++k) url.scheme += lower(s[k]);
  std::string_view rest = s.substr(i + 1);
  const bool special = is_special(url.scheme);
  if (url.scheme == "file") return std::unexpected("file URLs are not supported");

  const auto authority_end = [&](std::string_view r) {
    return r.find_first_of(special ? std::string_view("/\\?#") : std::string_view("/?#"));
  };

  // Special schemes always read an authority, even without slashes, so "http:example.com" has host
  // "example.com"; other schemes need "//".
  if (special || rest.starts_with("//")) {
    // Special schemes take any run of slashes and backslashes before the authority.
    if (special) {
      while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    } else {
      rest.remove_prefix(2);
    }
    const auto end = authority_end(rest);
    if (auto ok = parse_authority(rest.substr(0, end), special, url); !ok) return std::unexpected(ok.error());
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    if (special) {
      if (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
      rest = parse_path(rest, special, url.path);
    } else if (!rest.empty() && rest.front() == '/') {
      rest = parse_path(rest.substr(1), special, url.path);
    }
  } else if (rest.starts_with("/")) {
    rest = parse_path(rest.substr(1), special, url.path);
  } else {
    // An opaque path: kept as written but for controls and non-ASCII, which are escaped.
    url.opaque_path.emplace();
    std::size_t k = 0;
    for (; k < rest.size() && rest[k] != '?' && rest[k] != '#'; ++k) {
      // A space directly before '?' or '#' becomes "%20"; other spaces stay as written.
      if (rest[k] == ' ' && (k + 1 < rest.size() && (rest[k + 1] == '?' || rest[k + 1] == '#'))) {
        *url.opaque_path += "%20";
      } else {
        append_encoded(*url.opaque_path, rest.substr(k, 1), EncodeSet::C0Control);
      }
    }
    rest = rest.substr(k);
  }
  parse_query_and_fragment(rest, special, url);
  return url;
}

// Credentials and port are written only when a host is present, and the password, after ':', only
// when it is not empty.
std::string Url::serialize() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  }
  if (opaque_path) {
    out += *opaque_path;
  } else {
    // Without a host, a path starting with an empty segment would read as an authority.
    if (!host && path.size() > 1 && path.front().empty()) out += "/.";
    for (const auto& segment : path) out += "/" + segment;
  }
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

}  // namespace framewell_desktop::webhost
