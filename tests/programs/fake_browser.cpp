// A stand-in browser that speaks the DevTools pipe protocol, for tests of the host's engine
// plumbing where no real browser can run. FAKE_BROWSER_MODE picks its behaviour:
//   answer (default)  answer every command with an empty result until Browser.close or end of input
//   die               end at once with code 3, answering nothing
//   garbage           send a malformed message, answer the first command, then end inside a message
//   answer-then-die   answer the first command, then end with code 0 after a moment
//   mute              hold the pipe open and never read or answer, until it is killed (a browser
//                     stuck on its profile, or any program that ignores its descriptors)
//   browser           (Windows) a browser with real top-level windows, as far as the window host
//                     uses one: see the browser part below
// FAKE_BROWSER_ARGS_FILE names a file that receives the command line, one argument a line.
// FAKE_BROWSER_LOG names a file that receives, in browser mode, one tab-separated line per window
// event: "open <url>", "handover <url>", "navigate <url> <status> <title>", "close <url>".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <shellapi.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// Set from the command line by open_pipes. read_some and write_all use these handles, so
// open_pipes must succeed before either of them runs.
HANDLE in_pipe = nullptr, out_pipe = nullptr;

// Converts with two calls: the first measures the UTF-8 length and the second fills a string of
// exactly that size. Empty input returns at once without calling the API.
std::string utf8(std::wstring_view w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// The reverse of utf8, with the same measure-then-fill order. Log file names and window titles
// pass through it.
std::wstring wide(std::string_view s) {
  if (s.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// Takes the command line as the system splits it, so a quoted argument holding spaces stays a
// single entry. The returned entries are UTF-8.
std::vector<std::string> arguments() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(utf8(argv[i]));
  LocalFree(argv);
  return out;
}

// Finds the first argument that starts with the pipe flag. It returns false if no such argument
// exists or if the argument has no comma, and run then ends with code 4.
bool open_pipes(const std::vector<std::string>& args) {
  const std::string key = "--remote-debugging-io-pipes=";
  for (const auto& a : args) {
    if (a.rfind(key, 0) != 0) continue;
    const auto comma = a.find(',', key.size());
    if (comma == std::string::npos) return false;
    // The two handle values arrive as decimal numbers with the input first. For example,
    // "--remote-debugging-io-pipes=412,416" reads from handle 412 and writes to 416.
    in_pipe = reinterpret_cast<HANDLE>(std::stoull(a.substr(key.size(), comma - key.size())));
    out_pipe = reinterpret_cast<HANDLE>(std::stoull(a.substr(comma + 1)));
    return true;
  }
  return false;
}

// Returns 0 both at end of input and on a failed read. Callers treat either as the pipe being
// closed.
int read_some(char* buf, int size) {
  DWORD got = 0;
  if (!ReadFile(in_pipe, buf, static_cast<DWORD>(size), &got, nullptr)) return 0;
  return static_cast<int>(got);
}

// Repeats the write until every byte has gone, because a pipe may accept only part of the buffer.
// A failed write drops the rest of the message silently.
void write_all(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    if (!WriteFile(out_pipe, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr)) return;
    done += written;
  }
}
#else
// Reads the kernel's NUL-separated argument list, so each entry arrives exactly as it was passed
// to the program.
std::vector<std::string> arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> out;
  std::string arg;
  while (std::getline(in, arg, '\0')) out.push_back(arg);
  return out;
}

// Here the pipes are the inherited descriptors 3 (read) and 4 (write). There is nothing to parse
// and no flag is required.
bool open_pipes(const std::vector<std::string>&) { return true; }

// Errors and end of input both come back as 0, which matches the Windows version.
int read_some(char* buf, int size) {
  const ssize_t n = ::read(3, buf, static_cast<size_t>(size));
  return n > 0 ? static_cast<int>(n) : 0;
}

void write_all(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Writes to descriptor 4 in a loop until the whole message has gone. A zero or negative result
    // abandons the rest.
    const ssize_t n = ::write(4, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}
#endif

// Copies the digits that follow the first "id": as text, so the answer echoes the id unchanged.
// For example, {"id":17,"method":"x"} gives "17". A message without an id gives "0".
std::string id_of(const std::string& message) {
  const auto at = message.find("\"id\":");
  if (at == std::string::npos) return "0";
  auto end = message.find_first_not_of("0123456789", at + 5);
  return message.substr(at + 5, end - at - 5);
}

#ifdef _WIN32
// ---- browser mode ---------------------------------------------------------------------------
// Like a Chromium-family browser, as far as the window host relies on one:
// - each --app=URL start opens a real top-level window on the address; a second start on the
//   same --user-data-dir hands its address to the running instance and ends, as the profile
//   singleton does;
// - a window's title is its page's <title> (or the address), set again on every navigation;
//   the page's text is drawn in the client area, so a screenshot shows what was loaded;
// - data: addresses and http:// addresses on this machine load (the latter with a real GET);
// - over the pipe: Target discovery, attach, Page.navigate with the load events that the host
//   reads, Browser.getWindowForTarget and Browser.setContentsSize on the real window, and the
//   page-size measurement answered from the real client area; a window that the user closes is
//   reported with Inspector.detached, Target.detachedFromTarget and Target.targetDestroyed;
// - the browser ends when its last window closes, on Browser.close, and when the pipe closes.
namespace browser {

// A parsed JSON value; the stand-in reads only what the host sends.
struct Json {
  // Only the member that matches kind carries meaning. A Null value is just a default-constructed
  // Json.
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  // Members are kept in document order rather than in a map. get returns the first member with a
  // given key.
  std::vector<std::pair<std::string, Json>> members;

  // A linear search over the members. On a value that is not an object it finds nothing, because
  // members is empty.
  const Json* get(std::string_view key) const {
    for (const auto& [k, v] : members)
      if (k == key) return &v;
    return nullptr;
  }
  // Returns nothing both when the key is missing and when its value has another kind. Callers can
  // therefore use value_or for either case.
  std::optional<std::string> string_at(std::string_view key) const {
    const Json* v = get(key);
    if (v == nullptr || v->kind != Kind::String) return std::nullopt;
    return v->text;
  }
  std::optional<double> number_at(std::string_view key) const {
    const Json* v = get(key);
    if (v == nullptr || v->kind != Kind::Number) return std::nullopt;
    return v->number;
  }
};

// A recursive-descent parser over a view that it does not own. The text must outlive the reader
// and every call to document.
class JsonReader {
 public:
  explicit JsonReader(std::string_view s) : s_(s) {}
  // Succeeds only if one value fills the whole input apart from surrounding whitespace. A trailing
  // comma or a second value makes the result empty.
  std::optional<Json> document() {
    auto v = value(0);
    space();
    if (!v || at_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  // Skips exactly the four whitespace characters that JSON allows.
  void space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
  }
  // Skips whitespace first, so callers can test for punctuation without skipping it themselves.
  bool take(char c) {
    space();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // Unlike take, this does not skip whitespace. Callers place it where the whitespace is already
  // gone or must not appear, as between the two halves of a surrogate pair.
  bool word(std::string_view w) {
    if (s_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }
  // Encodes one code point as one to four UTF-8 bytes. For example, U+00E9 (0xE9) is below 0x800,
  // so it becomes 0xC3 0xA9: 0xC0|(0xE9>>6) followed by 0x80|(0xE9&0x3F).
  static void put_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  // Consumes exactly four hex digits in either case. Fewer than four left, or any other character,
  // gives nothing.
  std::optional<unsigned> hex4() {
    if (at_ + 4 > s_.size()) return std::nullopt;
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = s_[at_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
      else return std::nullopt;
    }
    return v;
  }
  // Returns the decoded text without its quotes. An input that ends before the closing quote gives
  // nothing.
  std::optional<std::string> string() {
    if (!take('"')) return std::nullopt;
    std::string out;
    while (at_ < s_.size()) {
      const char c = s_[at_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      // A backslash as the last byte of the input leaves the string unterminated.
      if (at_ >= s_.size()) return std::nullopt;
      const char e = s_[at_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          auto cp = hex4();
          if (!cp) return std::nullopt;
          if (*cp >= 0xD800 && *cp < 0xDC00 && word("\\u")) {
            auto low = hex4();
            if (!low) return std::nullopt;
            *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
          }
          put_utf8(out, *cp);
          break;
        }
        default: out += e;
      }
    }
    return std::nullopt;
  }
  // Parses one value starting at at_ and leaves at_ just after it. Nesting deeper than 64 levels
  // fails rather than recursing further.
  std::optional<Json> value(int depth) {
    if (depth > 64) return std::nullopt;
    space();
    if (at_ >= s_.size()) return std::nullopt;
    Json v;
    const char c = s_[at_];
    if (c == '{') {
      ++at_;
      v.kind = Json::Kind::Object;
      if (take('}')) return v;
      // Each member needs a string key, a colon and a value. The loop repeats while a comma
      // follows, so the closing brace must come right after the last member.
      do {
        auto key = string();
        if (!key || !take(':')) return std::nullopt;
        auto member = value(depth + 1);
        if (!member) return std::nullopt;
        v.members.emplace_back(std::move(*key), std::move(*member));
      } while (take(','));
      if (!take('}')) return std::nullopt;
    } else if (c == '[') {
      ++at_;
      v.kind = Json::Kind::Array;
      if (take(']')) return v;
      do {
        auto item = value(depth + 1);
        if (!item) return std::nullopt;
        v.items.push_back(std::move(*item));
      } while (take(','));
      if (!take(']')) return std::nullopt;
    } else if (c == '"') {
      auto s = string();
      if (!s) return std::nullopt;
      v.kind = Json::Kind::String;
      v.text = std::move(*s);
    } else if (word("true")) {
      v.kind = Json::Kind::Bool;
      v.boolean = true;
    } else if (word("false")) {
      v.kind = Json::Kind::Bool;
    } else if (word("null")) {
    } else {
      // Consumes the longest run of number characters and lets strtod read what it can from them.
      const std::size_t start = at_;
      while (at_ < s_.size() && std::string_view("+-0123456789.eE").find(s_[at_]) != std::string_view::npos) ++at_;
      if (at_ == start) return std::nullopt;
      v.kind = Json::Kind::Number;
      v.number = std::strtod(std::string(s_.substr(start, at_ - start)).c_str(), nullptr);
    }
    return v;
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", b);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Ten significant digits, with no trailing zeros. An id of 7 comes back as "7", 1.5 as "1.5", and
// 12345678901 as "1.23456789e+10".
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// Opens, writes and closes the file on each call. Nothing is held open between events, and when
// FAKE_BROWSER_LOG is unset nothing is written.
void log_line(const std::string& line) {
  const char* file = std::getenv("FAKE_BROWSER_LOG");
  if (file == nullptr) return;
  // Each line is one appending write, so the instances of one profile can share the file.
  HANDLE h = CreateFileW(wide(file).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  const std::string bytes = line + "\n";
  DWORD written = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(h);
}

// ---- pages --------------------------------------------------------------------------------

struct Page {
  // A nonzero status is what makes navigate report a network response.
  int status = 0;  // 0: nothing answered
  std::string title;
  std::string text;  // what the window shows
};

// Only the text in s is lowered, so the prefix must already be written in lower case. Every caller
// passes lower-case tag names.
bool starts_with_nocase(std::string_view s, std::size_t at, std::string_view prefix) {
  if (at + prefix.size() > s.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[at + i])) != prefix[i]) return false;
  return true;
}

// Returns the first position at or after from where the needle matches without case, or npos when
// there is none.
std::size_t find_nocase(std::string_view s, std::string_view needle, std::size_t from) {
  for (std::size_t at = from; at + needle.size() <= s.size(); ++at)
    if (starts_with_nocase(s, at, needle)) return at;
  return std::string_view::npos;
}

// Replaces only the six entities listed. Any other sequence that starts with "&" is copied through
// as it stands.
std::string decode_entities(std::string_view s) {
  static const std::pair<std::string_view, std::string_view> named[] = {
      {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    bool replaced = false;
    if (s[i] == '&')
      for (const auto& [entity, text] : named)
        if (s.substr(i, entity.size()) == entity) {
          out += text;
          i += entity.size();
          replaced = true;
          break;
        }
    if (!replaced) out += s[i++];
  }
  return out;
}

// Drops leading and trailing whitespace and turns each run inside the text into one space. For
// example, "  a \n b  " becomes "a b".
std::string collapse_spaces(std::string_view s) {
  std::string out;
  bool space = false;
  for (const char c : s) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// The document's title and its visible text, one line per block: enough for a person who looks
// at the window to tell which page it shows.
Page read_html(std::string_view html) {
  // The title is taken from the first title element, from the byte after its opening tag's ">" up
  // to its closing tag. It stays empty if either end is missing.
  Page page;
  if (const auto open = find_nocase(html, "<title", 0); open != std::string_view::npos) {
    const auto start = html.find('>', open);
    const auto end = find_nocase(html, "</title", open);
    if (start != std::string_view::npos && end != std::string_view::npos && start < end)
      page.title = collapse_spaces(decode_entities(html.substr(start + 1, end - start - 1)));
  }
  std::string line, text;
  auto end_line = [&] {
    const std::string l = collapse_spaces(decode_entities(line));
    if (!l.empty()) text += l + "\n";
    line.clear();
  };
  // Text outside tags collects into line. Tags are never copied, and only block tags cut the text
  // into separate lines.
  for (std::size_t i = 0; i < html.size();) {
    if (html[i] != '<') {
      line += html[i++];
      continue;
    }
    // A "<" with no matching ">" ends the scan, and everything after it is dropped.
    const auto close = html.find('>', i);
    if (close == std::string_view::npos) break;
    std::string name;
    // The tag name is the run of letters, digits and "/" after "<", lowered. Attributes stop it,
    // so "<P class=x>" gives "p" and "</div>" gives "/div".
    for (std::size_t j = i + 1; j < close && (std::isalnum(static_cast<unsigned char>(html[j])) || html[j] == '/'); ++j)
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[j])));
    i = close + 1;
    // The contents of title, script and style are skipped up to the end of their closing tag, so
    // none of them is drawn as page text.
    for (const char* hidden : {"title", "script", "style"}) {
      if (name != hidden) continue;
      const auto end = find_nocase(html, std::string("</") + hidden, i);
      i = end == std::string_view::npos ? html.size() : html.find('>', end) + 1;
    }
    // Opening and closing tags count the same here, so both "<p>" and "</p>" end the current line.
    const std::string bare = name.starts_with("/") ? name.substr(1) : name;
    for (const char* block : {"p", "br", "div", "pre", "h1", "h2", "h3", "h4", "li", "body"})
      if (bare == block) end_line();
  }
  // Flushes the text that follows the last block tag.
  end_line();
  page.text = text;
  return page;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns "%20" into a space and "%3C" into "<". A "%" without two hex digits after it is kept as it
// is.
std::string percent_decoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 && hex_value(s[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// One HTTP/1.0 GET; the status and body, or status 0 when nothing answered.
std::pair<int, std::string> http_get(const std::string& host, const std::string& port, const std::string& path) {
  // Resolves IPv4 addresses only. The 10-second receive timeout bounds how long a silent server
  // can hold a navigation.
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) return {0, {}};
  SOCKET s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
  std::pair<int, std::string> result{0, {}};
  if (s != INVALID_SOCKET && connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0) {
    const DWORD timeout_ms = 10000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout_ms), sizeof timeout_ms);
    // HTTP/1.0 makes the server close the connection after the body, and the receive loop below
    // ends on that close.
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + host + ":" + port + "\r\n\r\n";
    send(s, request.data(), static_cast<int>(request.size()), 0);
    std::string data;
    char buf[8192];
    int n;
    while ((n = recv(s, buf, sizeof buf, 0)) > 0) data.append(buf, static_cast<std::size_t>(n));
    // The status is the number after the first space of the status line. For example, "HTTP/1.0
    // 404 Not Found" gives 404, and the body is everything after the blank line.
    const auto head_end = data.find("\r\n\r\n");
    const auto space = data.find(' ');
    if (head_end != std::string::npos && space != std::string::npos && space < head_end)
      result = {std::atoi(data.c_str() + space + 1), data.substr(head_end + 4)};
  }
  if (s != INVALID_SOCKET) closesocket(s);
  freeaddrinfo(found);
  return result;
}

// Returns the page to show for an address. A nonzero status means something answered; zero covers
// failures and unknown schemes.
Page load(const std::string& url) {
  // For "data:text/html,<title>A</title>hi", meta is "text/html", so the body is read as HTML with
  // title "A" and text "hi". With any other type the decoded body is shown as plain text.
  if (url.starts_with("data:")) {
    const auto comma = url.find(',');
    if (comma == std::string::npos) return Page{0, url, "Invalid address"};
    const std::string meta = url.substr(5, comma - 5);
    const std::string body = percent_decoded(std::string_view(url).substr(comma + 1));
    Page page = meta.empty() || meta.starts_with("text/html") ? read_html(body) : Page{0, {}, body};
    page.status = 200;
    // A page without a title is named by the first 80 bytes of its address.
    if (page.title.empty()) page.title = url.substr(0, 80);
    return page;
  }
  if (url.starts_with("http://")) {
    const auto host_end = url.find_first_of("/?#", 7);
    const std::string authority = url.substr(7, host_end == std::string::npos ? std::string::npos : host_end - 7);
    const std::string path = host_end == std::string::npos ? "/" : url.substr(host_end, url.find('#', host_end) - host_end);
    const auto colon = authority.rfind(':');
    const std::string host = colon == std::string::npos ? authority : authority.substr(0, colon);
    const std::string port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
    const auto [status, body] = http_get(host, port, path);
    // An unreachable server gives status 0, titled by its authority, with a message drawn in the
    // window.
    if (status == 0) return Page{0, authority, "This site can't be reached: " + url};
    Page page = read_html(body);
    page.status = status;
    // An untitled page is named by its address without the scheme, as an app window does.
    if (page.title.empty()) page.title = url.substr(7);
    return page;
  }
  // Any other scheme is neither fetched nor answered. The address itself becomes both the title
  // and the text.
  return Page{0, url, url};
}

// ---- the browser --------------------------------------------------------------------------

constexpr UINT wm_protocol = WM_APP + 1;     // lParam: a std::string* message from the pipe
// Posted by the pipe reader thread once its reads end. It carries no data.
constexpr UINT wm_pipe_closed = WM_APP + 2;
constexpr UINT wm_open = WM_APP + 3;         // lParam: a std::string* address handed over
// The tag that a handing-over start puts in its WM_COPYDATA. profile_proc ignores copy data with
// any other tag.
constexpr ULONG_PTR copydata_open = 0x4F50454E;
// The profile listener is a message-only window of this class, titled with the profile key. A
// later start finds the running instance through that title.
const wchar_t profile_class[] = L"FakeBrowserProfile";
const wchar_t window_class[] = L"FakeBrowserWindow";

// One page window. Its id and window_id come from the same serial number. sessions holds every
// session attached to it, and loads counts its navigations so that each load gets a new loader id.
struct Target {
  std::string id;
  int window_id = 0;
  HWND hwnd = nullptr;
  std::string url;
  Page page;
  std::vector<std::string> sessions;
  int loads = 0;
};

// All of its methods run on the window thread, either from window procedures or from posted
// protocol messages. Events and answers are therefore written to the pipe one at a time, in the
// order they are produced.
class Browser {
 public:
  // When piped is false, write_message drops every answer and event. The windows still work
  // without a host.
  explicit Browser(bool piped) : piped_(piped) {}

  bool piped() const { return piped_; }

  // serial_ numbers targets and sessions alike, so no id repeats. The first window gets id 0…01
  // and window id 1; a session attached next becomes S0…02. The window is opened on its page's
  // title, with a client area of 800×600 at 96 DPI, or 1200×900 at 144 DPI.
  void open(const std::string& url) {
    auto target = std::make_unique<Target>();
    target->id = hex_id(++serial_);
    target->window_id = serial_;
    target->url = url;
    target->page = load(url);
    log_line("open\t" + url);
    const DWORD style = WS_OVERLAPPEDWINDOW;
    const UINT dpi = GetDpiForSystem();
    RECT r{0, 0, MulDiv(800, static_cast<int>(dpi), 96), MulDiv(600, static_cast<int>(dpi), 96)};
    AdjustWindowRectExForDpi(&r, style, FALSE, 0, dpi);
    target->hwnd = CreateWindowExW(0, window_class, wide(target->page.title).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                                   r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr),
                                   nullptr);
    // With no window there is no target. Nothing is announced, and opened_any_ is left as it was.
    if (target->hwnd == nullptr) {
      log_line("no window\t" + std::to_string(GetLastError()));
      return;
    }
    // The reference stays valid after the move below, because moving a unique_ptr does not move
    // the Target it owns.
    Target& t = *target;
    targets_.push_back(std::move(target));
    opened_any_ = true;
    ShowWindow(t.hwnd, SW_SHOWNORMAL);
    UpdateWindow(t.hwnd);
    // Announced only once the host has turned discovery on. Targets that exist earlier are
    // replayed when it does so.
    if (discover_) event("Target.targetCreated", "{\"targetInfo\":" + target_info(t) + "}");
  }

  // Window procedures use this to find a window's page. It returns null while CreateWindowExW is
  // still running, because the target is added only after that call returns.
  Target* by_hwnd(HWND hwnd) {
    for (auto& t : targets_)
      if (t->hwnd == hwnd) return t.get();
    return nullptr;
  }

  // The user (or the system) destroyed the window: the browser reports the page gone, and ends
  // with its last window.
  void destroyed(HWND hwnd) {
    // Every session on the closing page receives Inspector.detached and the browser receives
    // Target.detachedFromTarget, before the target is erased and its sessions are forgotten.
    for (auto it = targets_.begin(); it != targets_.end(); ++it) {
      if ((*it)->hwnd != hwnd) continue;
      Target& t = **it;
      log_line("close\t" + t.url);
      for (const auto& s : t.sessions) {
        event("Inspector.detached", "{\"reason\":\"target_closed\"}", s);
        event("Target.detachedFromTarget", "{\"sessionId\":" + quoted(s) + ",\"targetId\":" + quoted(t.id) + "}");
      }
      if (discover_) event("Target.targetDestroyed", "{\"targetId\":" + quoted(t.id) + "}");
      targets_.erase(it);
      break;
    }
    // Quits the message loop when the last window goes. This does not happen inside close_all,
    // where the caller posts the quit itself, or before any window has opened.
    if (targets_.empty() && opened_any_ && !closing_) PostQuitMessage(0);
  }

  // Destroys windows from the back. Each WM_DESTROY calls destroyed, which erases that target, so
  // the vector shrinks by one per pass.
  void close_all() {
    closing_ = true;
    while (!targets_.empty()) {
      const HWND last = targets_.back()->hwnd;
      // DestroyWindow reports the page gone through WM_DESTROY; a window already gone is dropped.
      if (!DestroyWindow(last) && !targets_.empty() && targets_.back()->hwnd == last) targets_.pop_back();
    }
  }

  // Handles one protocol message on the window thread. Text that does not parse, or is not an
  // object, gets no answer. An unknown session gets an error naming it, and everything else gets
  // an answer carrying the same id and session.
  void command(const std::string& text) {
    auto parsed = JsonReader(text).document();
    if (!parsed || parsed->kind != Json::Kind::Object) return;
    const Json& message = *parsed;
    const auto id = message.number_at("id");
    const std::string method = message.string_at("method").value_or("");
    const auto session = message.string_at("sessionId");
    // A static Null value stands in when params is missing, so every lookup simply finds nothing.
    static const Json no_params;
    const Json* found_params = message.get("params");
    const Json& params = found_params != nullptr ? *found_params : no_params;
    // A message without a numeric id is answered with id 0.
    const std::string answer_id = id ? number(*id) : "0";
    auto answer = [&](const std::string& result) {
      write_message("{\"id\":" + answer_id + ",\"result\":" + result + (session ? ",\"sessionId\":" + quoted(*session) : "") + "}");
    };
    auto refuse = [&](const std::string& why) {
      write_message("{\"id\":" + answer_id + ",\"error\":{\"code\":-32602,\"message\":" + quoted(why) + "}" +
                    (session ? ",\"sessionId\":" + quoted(*session) : "") + "}");
    };
    Target* in_session = nullptr;
    if (session) {
      in_session = by_session(*session);
      if (in_session == nullptr) return refuse("Session with given id not found.");
    }

    if (method == "Browser.getVersion") {
      answer("{\"protocolVersion\":\"1.3\",\"product\":\"FakeBrowser/1.0\",\"revision\":\"0\","
             "\"userAgent\":\"FakeBrowser/1.0\",\"jsVersion\":\"0\"}");
    } else if (method == "Target.setDiscoverTargets") {
      const Json* on = params.get("discover");
      discover_ = on != nullptr && on->boolean;
      answer("{}");
      if (discover_)
        for (const auto& t : targets_) event("Target.targetCreated", "{\"targetInfo\":" + target_info(*t) + "}");
    } else if (method == "Target.attachToTarget") {
      Target* t = by_id(params.string_at("targetId").value_or(""));
      if (t == nullptr) return refuse("No target with given id found");
      // The session id draws from the same serial as the targets, so a session can never share an
      // id with a page.
      const std::string s = "S" + hex_id(++serial_);
      t->sessions.push_back(s);
      event("Target.attachedToTarget",
            "{\"sessionId\":" + quoted(s) + ",\"targetInfo\":" + target_info(*t) + ",\"waitingForDebugger\":false}");
      answer("{\"sessionId\":" + quoted(s) + "}");
    } else if (method == "Browser.getWindowForTarget") {
      Target* t = by_id(params.string_at("targetId").value_or(""));
      if (t == nullptr) return refuse("No target with given id found");
      RECT r{};
      GetWindowRect(t->hwnd, &r);
      answer("{\"windowId\":" + std::to_string(t->window_id) + ",\"bounds\":{\"left\":" + std::to_string(r.left) +
             ",\"top\":" + std::to_string(r.top) + ",\"width\":" + std::to_string(r.right - r.left) +
             ",\"height\":" + std::to_string(r.bottom - r.top) + ",\"windowState\":\"normal\"}}");
    } else if (method == "Browser.setContentsSize") {
      // A missing windowId becomes -1, which matches no target, since window ids start at 1.
      Target* t = by_window(static_cast<int>(params.number_at("windowId").value_or(-1)));
      const auto w = params.number_at("width"), h = params.number_at("height");
      if (t == nullptr) return refuse("Browser window not found");
      if (!w || !h || *w <= 0 || *h <= 0) return refuse("Invalid parameters");
      set_contents_size(*t, *w, *h);
      answer("{}");
    } else if (method == "Page.getFrameTree" && in_session) {
      answer("{\"frameTree\":{\"frame\":{\"id\":" + quoted(in_session->id) + ",\"loaderId\":" +
             quoted(loader_id(*in_session)) + ",\"url\":" + quoted(in_session->url) + "}}}");
    } else if (method == "Page.navigate" && in_session) {
      const auto url = params.string_at("url");
      if (!url) return refuse("Invalid parameters");
      navigate(*in_session, *url, answer);
    } else if (method == "Runtime.evaluate" && in_session) {
      evaluate(*in_session, params.string_at("expression").value_or(""), answer);
    } else if (method == "Browser.close") {
      answer("{}");
      close_all();
      PostQuitMessage(0);
    } else {
      answer("{}");
    }
  }

 private:
  // Gives 32 upper-case hex digits with zero padding; 26, for example, becomes 0…1A.
  static std::string hex_id(int n) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%032X", n);
    return buf;
  }
  // For window 2 after its third navigation this is L plus hex_id(2003). The loader id changes
  // with every navigation and stays distinct between windows while each has fewer than 1000 loads.
  static std::string loader_id(const Target& t) { return "L" + hex_id(t.window_id * 1000 + t.loads); }

  // A page counts as attached as soon as any session is open on it.
  std::string target_info(const Target& t) const {
    return "{\"targetId\":" + quoted(t.id) + ",\"type\":\"page\",\"title\":" + quoted(t.page.title) +
           ",\"url\":" + quoted(t.url) + ",\"attached\":" + (t.sessions.empty() ? "false" : "true") +
           ",\"canAccessOpener\":false,\"browserContextId\":\"B0\"}";
  }

  Target* by_id(const std::string& id) {
    for (auto& t : targets_)
      if (t->id == id) return t.get();
    return nullptr;
  }
  Target* by_window(int window_id) {
    for (auto& t : targets_)
      if (t->window_id == window_id) return t.get();
    return nullptr;
  }
  Target* by_session(const std::string& s) {
    for (auto& t : targets_)
      for (const auto& mine : t->sessions)
        if (mine == s) return t.get();
    return nullptr;
  }

  // Each message ends with a NUL byte, the same framing the reader splits on.
  void write_message(const std::string& json) {
    if (piped_) write_all(json + '\0');
  }
  // Carries the session id only for events that belong to one page session.
  void event(const std::string& method, const std::string& params, const std::optional<std::string>& session = {}) {
    write_message("{\"method\":" + quoted(method) + ",\"params\":" + params +
                  (session ? ",\"sessionId\":" + quoted(*session) : "") + "}");
  }

  // A window at 144 DPI gives a scale of 1.5.
  static double scale_of(const Target& t) { return GetDpiForWindow(t.hwnd) / 96.0; }

  // The content size is in CSS pixels; the window is sized so that its client area holds it.
  static void set_contents_size(Target& t, double width, double height) {
    const double scale = scale_of(t);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(t.hwnd, GWL_STYLE));
    const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(t.hwnd, GWL_EXSTYLE));
    RECT r{0, 0, static_cast<LONG>(std::lround(width * scale)), static_cast<LONG>(std::lround(height * scale))};
    AdjustWindowRectExForDpi(&r, style, FALSE, ex_style, GetDpiForWindow(t.hwnd));
    SetWindowPos(t.hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  template <class Answer>
  void navigate(Target& t, const std::string& url, const Answer& answer) {
    // The page is loaded synchronously, so an http address blocks the window thread until the GET
    // returns or times out.
    t.url = url;
    ++t.loads;
    t.page = load(url);
    log_line("navigate\t" + url + "\t" + std::to_string(t.page.status) + "\t" + t.page.title);
    SetWindowTextW(t.hwnd, wide(t.page.title).c_str());
    // Repaints the whole client area so the new page's text replaces the old.
    InvalidateRect(t.hwnd, nullptr, TRUE);
    const std::string loader = loader_id(t);
    for (const auto& s : t.sessions) {
      event("Runtime.executionContextsCleared", "{}", s);
      if (t.page.status != 0)
        event("Network.responseReceived",
              "{\"requestId\":" + quoted(loader) + ",\"loaderId\":" + quoted(loader) +
                  ",\"type\":\"Document\",\"frameId\":" + quoted(t.id) + ",\"response\":{\"url\":" + quoted(url) +
                  ",\"status\":" + std::to_string(t.page.status) + "}}",
              s);
    }
    answer("{\"frameId\":" + quoted(t.id) + ",\"loaderId\":" + quoted(loader) + "}");
    for (const auto& s : t.sessions)
      event("Page.lifecycleEvent",
            "{\"frameId\":" + quoted(t.id) + ",\"loaderId\":" + quoted(loader) + ",\"name\":\"load\",\"timestamp\":0}", s);
  }

  // Only the host's measurement of the page is understood; any other script runs to no value.
  template <class Answer>
  void evaluate(Target& t, const std::string& expression, const Answer& answer) {
    if (expression != "[innerWidth,innerHeight,devicePixelRatio]") {
      answer("{\"result\":{\"type\":\"undefined\"}}");
      return;
    }
    RECT client{};
    GetClientRect(t.hwnd, &client);
    const double scale = scale_of(t);
    answer("{\"result\":{\"type\":\"object\",\"subtype\":\"array\",\"value\":[" + number(std::floor(client.right / scale)) +
           "," + number(std::floor(client.bottom / scale)) + "," + number(scale) + "]}}");
  }

  bool piped_;
  bool discover_ = false, opened_any_ = false, closing_ = false;
  int serial_ = 0;
  std::vector<std::unique_ptr<Target>> targets_;
};

// Window procedures reach the browser through this pointer. run sets it before registering the
// classes or creating any window.
Browser* the_browser = nullptr;

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // Fills the client area white, then draws the page text with a 24-pixel margin in a 16-pixel
    // font, both scaled by the window's DPI. The font is created and deleted on every paint.
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      if (Target* t = the_browser->by_hwnd(hwnd)) {
        const int dpi = static_cast<int>(GetDpiForWindow(hwnd));
        HFONT font = CreateFontW(-MulDiv(16, dpi, 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
        HGDIOBJ old = SelectObject(dc, font);
        InflateRect(&r, -MulDiv(24, dpi, 96), -MulDiv(24, dpi, 96));
        const std::wstring text = wide(t->page.text);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
        SelectObject(dc, old);
        DeleteObject(font);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    // The browser reports the page as gone and may end the message loop.
    case WM_DESTROY:
      the_browser->destroyed(hwnd);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK profile_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    // The sent data is valid only for the duration of this call, so it is copied to the heap and
    // posted. That lets the sender get its answer before the window opens. Returning TRUE is what
    // the sender sees as accepted.
    case WM_COPYDATA: {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      if (data->dwData != copydata_open) return FALSE;
      // Opened after the sender has its answer, as the running browser does.
      PostMessageW(hwnd, wm_open, 0,
                   reinterpret_cast<LPARAM>(new std::string(static_cast<const char*>(data->lpData), data->cbData)));
      return TRUE;
    }
    case wm_open: {
      // Takes ownership of the string posted above, so it is freed once the window is opened.
      std::unique_ptr<std::string> url(reinterpret_cast<std::string*>(lp));
      the_browser->open(*url);
      return 0;
    }
    case wm_protocol: {
      // Each pipe message is handled here on the window thread, which keeps the Browser off the
      // reader thread.
      std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lp));
      the_browser->command(*text);
      return 0;
    }
    case wm_pipe_closed:
      // A browser whose controlling pipe closes ends, windows and all.
      the_browser->close_all();
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Matches only the "--name=value" form, and the first match wins. A missing argument gives an
// empty value.
std::string argument_value(const std::vector<std::string>& args, std::string_view name) {
  for (const auto& a : args)
    if (a.size() > name.size() && a.compare(0, name.size(), name) == 0 && a[name.size()] == '=')
      return a.substr(name.size() + 1);
  return {};
}

// The profile's key: its folder in lower case (Windows compares names without case), hashed so
// that it also serves as a mutex name.
std::wstring profile_key(std::string folder) {
  for (auto& c : folder) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::uint64_t h = 1469598103934665603ull;
  for (const char c : folder) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  wchar_t buf[40];
  std::swprintf(buf, 40, L"fake-browser-%016llX", static_cast<unsigned long long>(h));
  return buf;
}

// Exit codes: 0 for a normal end or a successful handover, 6 when the running instance does not
// accept the address, 7 when class registration fails, and 8 when the listener cannot be created.
int run(const std::vector<std::string>& args) {
  // As Chromium is: it measures and sizes in the screen's own pixels.
  if (!SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
  const bool piped = open_pipes(args);
  const std::string app = argument_value(args, "--app");
  const std::wstring key = profile_key(argument_value(args, "--user-data-dir"));

  // Find or become the profile's running instance, one start at a time.
  HANDLE lock = CreateMutexW(nullptr, FALSE, (key + L"-lock").c_str());
  if (lock != nullptr) WaitForSingleObject(lock, 10000);
  // HWND_MESSAGE limits the search to message-only windows, which is where the listener of a
  // running instance lives.
  if (HWND running = FindWindowExW(HWND_MESSAGE, nullptr, profile_class, key.c_str())) {
    if (lock != nullptr) ReleaseMutex(lock);
    // A second start with no address has nothing to hand over and simply ends.
    if (app.empty()) return 0;
    // The address bytes are sent without a terminator. The receiver uses the given length.
    COPYDATASTRUCT data{copydata_open, static_cast<DWORD>(app.size()), const_cast<char*>(app.data())};
    DWORD_PTR accepted = 0;
    // Blocks until the running instance's profile_proc returns, or until 10 seconds pass. accepted
    // holds that procedure's return value.
    const bool handed = SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                                            10000, &accepted) != 0 &&
                        accepted != 0;
    log_line(std::string(handed ? "handover\t" : "handover failed\t") + app);
    return handed ? 0 : 6;
  }

  // Static, so the browser lives on until ExitProcess ends the program.
  static Browser browser(piped);
  the_browser = &browser;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW profile{};
  profile.lpfnWndProc = profile_proc;
  profile.hInstance = instance;
  profile.lpszClassName = profile_class;
  WNDCLASSW window{};
  window.lpfnWndProc = window_proc;
  window.hInstance = instance;
  window.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window.lpszClassName = window_class;
  if (!RegisterClassW(&profile) || !RegisterClassW(&window)) return 7;
  // Creating this window is what makes the start the profile's instance. From here on, later
  // starts find it and hand their addresses over.
  HWND listener = CreateWindowExW(0, profile_class, key.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  if (lock != nullptr) {
    ReleaseMutex(lock);
    CloseHandle(lock);
  }
  if (listener == nullptr) return 8;

  WSADATA wsa;
  // Winsock must be started before load can fetch an http address.
  WSAStartup(MAKEWORD(2, 2), &wsa);
  if (!app.empty()) browser.open(app);
  // Without an address and without a pipe, nothing would ever open a window or end the loop.
  if (!piped && app.empty()) return 0;  // nothing to show and no one to answer
  if (piped) {
    // The reader thread only collects bytes and posts complete NUL-terminated messages. A message
    // split across reads waits in pending until its terminator arrives.
    std::thread([listener] {
      std::string pending;
      char buf[65536];
      int n;
      while ((n = read_some(buf, sizeof buf)) > 0) {
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = pending.find('\0')) != std::string::npos) {
          PostMessageW(listener, wm_protocol, 0, reinterpret_cast<LPARAM>(new std::string(pending.substr(0, end))));
          pending.erase(0, end + 1);
        }
      }
      // Posted once the pipe ends or a read fails. It closes every window and ends the browser.
      PostMessageW(listener, wm_pipe_closed, 0, 0);
    }).detach();
  }
  MSG msg;
  // Runs until PostQuitMessage: after the last window closes, on Browser.close, or when the pipe
  // closes.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // The pipe reader may still wait in ReadFile; ending the process ends it.
  ExitProcess(0);
}

}  // namespace browser
#endif

// Dispatches on FAKE_BROWSER_MODE. Every mode except browser shares the simple answer loop below.
int run() {
  const auto args = arguments();
  // Each start appends its arguments followed by a "--" line, so several starts can be told apart
  // in one file.
  if (const char* file = std::getenv("FAKE_BROWSER_ARGS_FILE")) {
    std::ofstream out(file, std::ios::app);
    for (const auto& a : args) out << a << '\n';
    out << "--\n";
  }
  const std::string mode = std::getenv("FAKE_BROWSER_MODE") ? std::getenv("FAKE_BROWSER_MODE") : "answer";
  // This mode ends before reading the pipe flag, so it answers nothing even with valid pipes.
  if (mode == "die") return 3;
  if (mode == "browser") {
#ifdef _WIN32
    return browser::run(args);
#else
    std::fputs("fake_browser: browser mode needs Windows; on Linux the tests use Chromium itself\n", stderr);
    return 5;
#endif
  }
  // On Windows a start without a usable pipe flag ends with code 4.
  if (!open_pipes(args)) return 4;
  // This mode never reads, so anything the host writes stays unread.
  if (mode == "mute") {
    while (true) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  std::string pending;
  char buf[4096];
  int answered = 0;
  // Answers messages as complete ones arrive. When the input ends, or a read fails, the program
  // ends with code 0.
  while (true) {
    const int n = read_some(buf, sizeof buf);
    if (n == 0) return 0;
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t end;
    // A single read may hold several messages, or only part of one. The leftover stays in pending.
    while ((end = pending.find('\0')) != std::string::npos) {
      const std::string message = pending.substr(0, end);
      pending.erase(0, end + 1);
      // The malformed message is a full frame ending in NUL, sent before the first answer, which
      // then follows it as usual.
      if (mode == "garbage" && answered == 0) write_all(std::string("{\"id\": tru", 10) + '\0');
      // For {"id":5,"method":"Target.getTargets"} this writes {"id":5,"result":{}} followed by
      // NUL.
      write_all("{\"id\":" + id_of(message) + ",\"result\":{}}" + '\0');
      ++answered;
      if (mode == "garbage") {
        // Sends a message cut off before its end and with no terminator, then ends.
        write_all("{\"method\":\"Target.targetCreated\",\"par");
        return 0;
      }
      if (mode == "answer-then-die") {
        // The pause lets the answer reach the host before the process exits.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return 0;
      }
      // A plain substring test, so any message that mentions the Browser.close method ends the
      // program once it has been answered.
      if (message.find("\"Browser.close\"") != std::string::npos) return 0;
    }
  }
}

}  // namespace

#ifdef _WIN32
// wmain is the Windows entry point. run reads the command line itself through arguments, so the
// entry point passes nothing in.
int wmain() { return run(); }
#else
int main() { return run(); }
#endif
