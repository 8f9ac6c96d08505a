// The browser process on POSIX systems: fork and exec with the protocol pipe on descriptors 3 and 4.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "os/env.hpp"
#include "os/error.hpp"
#include "os/fs.hpp"
#include "text/utf.hpp"
#include "webhost/engine/platform.hpp"

namespace framewell_desktop::webhost::engine {
namespace {

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

class PosixBrowser : public BrowserProcess {
 public:
  PosixBrowser(pid_t pid, int to_browser, int from_browser) : pid_(pid), to_(to_browser), from_(from_browser) {}
  ~PosixBrowser() override {
    close_pipe();
    if (!reaped_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }

  std::expected<void, std::string> send(std::string_view bytes) override {
    if (to_ < 0) return std::unexpected(std::string("the browser's pipe is closed"));
    // A browser that has gone away must not end this process with SIGPIPE: block the signal on
    // this thread for the write and take back one that the write raised.
    sigset_t pipe_set, old_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
    std::expected<void, std::string> result;
    while (!bytes.empty()) {
      const ssize_t n = ::write(to_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        const int code = errno;
        if (code == EPIPE) {
          const timespec zero{};
          sigtimedwait(&pipe_set, nullptr, &zero);
        }
        result = std::unexpected(os::os_error_text(code));
        break;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
    return result;
  }

  Read receive(std::string& buffer, int wait_ms) override {
    if (from_ < 0) return Read::Closed;
    pollfd p{from_, POLLIN, 0};
    const int ready = ::poll(&p, 1, wait_ms);
    if (ready <= 0) return Read::Nothing;
    char chunk[65536];
    const ssize_t n = ::read(from_, chunk, sizeof chunk);
    if (n < 0) return errno == EINTR || errno == EAGAIN ? Read::Nothing : Read::Closed;
    if (n == 0) return Read::Closed;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return Read::Data;
  }

  void close_pipe() override {
    close_fd(to_);
    close_fd(from_);
  }

  bool wait_exit(int timeout_ms) override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!reaped_) {
      int status = 0;
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || (r < 0 && errno == ECHILD)) {
        reaped_ = true;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return reaped_;
  }

  void kill() override {
    if (!reaped_) ::kill(pid_, SIGKILL);
  }

  std::int64_t pid() const override { return pid_; }

 private:
  pid_t pid_;
  int to_ = -1, from_ = -1;
  bool reaped_ = false;
};

}  // namespace

std::expected<std::unique_ptr<BrowserProcess>, std::string> launch_browser(const os::Path& program,
                                                                           const std::vector<std::string>& arguments,
                                                                           bool with_pipe) {
  std::vector<std::string> storage;
  storage.push_back(program);
  for (const auto& a : arguments) storage.push_back(a);
  std::vector<char*> argv;
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);

  int commands[2] = {-1, -1}, answers[2] = {-1, -1};
  if (with_pipe && (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0)) {
    const std::string err = os::last_os_error_text();
    for (int fd : {commands[0], commands[1], answers[0], answers[1]})
      if (fd >= 0) ::close(fd);
    return std::unexpected("cannot create the browser's pipe: " + err);
  }
  const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t pid = ::fork();
  if (pid < 0) {
    const std::string err = os::last_os_error_text();
    for (int fd : {commands[0], commands[1], answers[0], answers[1], devnull})
      if (fd >= 0) ::close(fd);
    return std::unexpected("cannot start the browser: " + err);
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    if (with_pipe) {
      // Move the ends above 4 first, so placing them on 3 and 4 cannot overwrite each other.
      const int in = ::fcntl(commands[0], F_DUPFD, 10);
      const int out = ::fcntl(answers[1], F_DUPFD, 10);
      if (in < 0 || out < 0 || ::dup2(in, 3) < 0 || ::dup2(out, 4) < 0) ::_exit(127);
    } else if (devnull >= 0) {
      // The helper launch only hands its window over; its chatter is of no use.
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
    }
    ::setpgid(0, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (devnull >= 0) ::close(devnull);
  if (!with_pipe) return std::make_unique<PosixBrowser>(pid, -1, -1);
  ::close(commands[0]);
  ::close(answers[1]);
  return std::make_unique<PosixBrowser>(pid, commands[1], answers[0]);
}

std::expected<os::Path, std::string> find_browser() {
  if (auto chosen = os::env_var_raw(browser_override_variable); chosen && !chosen->empty()) {
    if (!os::path_exists(*chosen))
      return std::unexpected("the browser named by " + std::string(browser_override_variable) + " does not exist: " +
                             text::utf8_lossy(*chosen));
    return *chosen;
  }
  // The program itself, not the launcher script on the PATH, which adds switches of its own.
  const os::Path debian = "/usr/lib/chromium/chromium";
  if (os::path_exists(debian)) return debian;
  return std::unexpected("no Chromium browser found (looked for " + debian + "; " +
                         std::string(browser_override_variable) + " may name one)");
}

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    out.push_back(text::utf8_lossy(std::string_view(all).substr(start, end - start)));
    start = end + 1;
  }
  return out;
}

}  // namespace framewell_desktop::webhost::engine
