// A stand-in browser that speaks the DevTools pipe protocol minimally, for tests of the host's
// engine plumbing where no real browser can run. FAKE_BROWSER_MODE picks its behaviour:
//   answer (default)  answer every command with an empty result until Browser.close or end of input
//   die               end at once with code 3, answering nothing
//   garbage           send a malformed message, answer the first command, then end inside a message
//   answer-then-die   answer the first command, then end with code 0 after a moment
// FAKE_BROWSER_ARGS_FILE names a file that receives the command line, one argument a line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
HANDLE in_pipe = nullptr, out_pipe = nullptr;

std::vector<std::string> arguments() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, s.data(), n, nullptr, nullptr);
    out.push_back(s);
  }
  LocalFree(argv);
  return out;
}

bool open_pipes(const std::vector<std::string>& args) {
  const std::string key = "--remote-debugging-io-pipes=";
  for (const auto& a : args) {
    if (a.rfind(key, 0) != 0) continue;
    const auto comma = a.find(',', key.size());
    if (comma == std::string::npos) return false;
    in_pipe = reinterpret_cast<HANDLE>(std::stoull(a.substr(key.size(), comma - key.size())));
    out_pipe = reinterpret_cast<HANDLE>(std::stoull(a.substr(comma + 1)));
    return true;
  }
  return false;
}

int read_some(char* buf, int size) {
  DWORD got = 0;
  if (!ReadFile(in_pipe, buf, static_cast<DWORD>(size), &got, nullptr)) return 0;
  return static_cast<int>(got);
}

void write_all(const std::string& bytes) {
  DWORD written = 0;
  WriteFile(out_pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}
#else
std::vector<std::string> arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> out;
  std::string arg;
  while (std::getline(in, arg, '\0')) out.push_back(arg);
  return out;
}

bool open_pipes(const std::vector<std::string>&) { return true; }

int read_some(char* buf, int size) {
  const ssize_t n = ::read(3, buf, static_cast<size_t>(size));
  return n > 0 ? static_cast<int>(n) : 0;
}

void write_all(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(4, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}
#endif

std::string id_of(const std::string& message) {
  const auto at = message.find("\"id\":");
  if (at == std::string::npos) return "0";
  auto end = message.find_first_not_of("0123456789", at + 5);
  return message.substr(at + 5, end - at - 5);
}

int run() {
  const auto args = arguments();
  if (const char* file = std::getenv("FAKE_BROWSER_ARGS_FILE")) {
    std::ofstream out(file, std::ios::app);
    for (const auto& a : args) out << a << '\n';
    out << "--\n";
  }
  const std::string mode = std::getenv("FAKE_BROWSER_MODE") ? std::getenv("FAKE_BROWSER_MODE") : "answer";
  if (mode == "die") return 3;
  if (!open_pipes(args)) return 4;
  std::string pending;
  char buf[4096];
  int answered = 0;
  while (true) {
    const int n = read_some(buf, sizeof buf);
    if (n == 0) return 0;
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = pending.find('\0')) != std::string::npos) {
      const std::string message = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (mode == "garbage" && answered == 0) write_all(std::string("{\"id\": tru", 10) + '\0');
      write_all("{\"id\":" + id_of(message) + ",\"result\":{}}" + '\0');
      ++answered;
      if (mode == "garbage") {
        write_all("{\"method\":\"Target.targetCreated\",\"par");
        return 0;
      }
      if (mode == "answer-then-die") {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return 0;
      }
      if (message.find("\"Browser.close\"") != std::string::npos) return 0;
    }
  }
}

}  // namespace

#ifdef _WIN32
int wmain() { return run(); }
#else
int main() { return run(); }
#endif
