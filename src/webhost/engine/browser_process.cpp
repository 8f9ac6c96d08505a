// The browser process: started through os::launch_process, its protocol pipe read and written
// through the os pipe calls.
#include "webhost/engine/browser_process.hpp"

#include <chrono>
#include <thread>

#include "os/env.hpp"
#include "webhost/engine/platform.hpp"

namespace framewell_desktop::webhost::engine {
namespace {

class LaunchedBrowser : public BrowserProcess {
 public:
  LaunchedBrowser(os::ChildProcess child, std::int64_t pid, os::NativeHandle to_browser, os::NativeHandle from_browser)
      : child_(std::move(child)), pid_(pid), to_(std::move(to_browser)), from_(std::move(from_browser)) {}
  // Bounded: a process that does not go even when terminated (one stuck in the kernel, or on
  // Windows one whose termination the system has not finished) must not hold the shell's end.
  ~LaunchedBrowser() override {
    close_pipe();
    if (!ended_) {
      kill();
      wait_exit(5000);
    }
  }

  std::expected<void, std::string> send(std::string_view bytes) override {
    if (!to_) return std::unexpected(std::string("the browser's pipe is closed"));
    return os::write_all(to_, bytes);
  }

  Read receive(std::string& buffer, int wait_ms) override {
    if (!from_) return Read::Closed;
    switch (os::read_some(from_, buffer, wait_ms)) {
      case os::ReadResult::Data:
        return Read::Data;
      case os::ReadResult::Nothing:
        return Read::Nothing;
      case os::ReadResult::Closed:
        break;
    }
    return Read::Closed;
  }

  void close_pipe() override {
    to_.reset();
    from_.reset();
  }

  bool wait_exit(int timeout_ms) override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!ended_) {
      auto state = child_.try_wait();
      // A process the system can no longer tell about is as good as gone.
      if (!state || *state) {
        ended_ = true;
        // Collects it, so that no finished process is left behind (on POSIX a zombie).
        (void)child_.wait();
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return ended_;
  }

  void kill() override {
    if (!ended_) (void)child_.terminate();
  }

  std::int64_t pid() const override { return pid_; }

 private:
  os::ChildProcess child_;
  std::int64_t pid_;
  os::NativeHandle to_, from_;
  bool ended_ = false;
};

}  // namespace

std::expected<std::unique_ptr<BrowserProcess>, std::string> launch_browser(const os::Path& program,
                                                                           const std::vector<std::string>& arguments,
                                                                           bool with_pipe) {
  os::LaunchRequest request;
  request.program = program;
  request.args = arguments;
  // The browser keeps the shell's standard input. With the pipe it writes to the shell's own
  // output and error; the helper start only hands its window over, and its chatter is of no use.
  request.input = os::StandardStream::Shell;
  request.output = with_pipe ? os::StandardStream::Shell : os::StandardStream::NullDevice;
  os::Pipe commands, answers;
  if (with_pipe) {
    auto c = os::create_pipe();
    if (!c) return std::unexpected("cannot create the browser's pipe: " + c.error());
    auto a = os::create_pipe();
    if (!a) return std::unexpected("cannot create the browser's pipe: " + a.error());
    commands = std::move(*c);
    answers = std::move(*a);
    hand_over_pipe(request, commands, answers);
  }
  auto child = os::launch_process(request);
  if (!child) return std::unexpected("cannot start the browser " + os::to_utf8_lossy(program) + ": " + child.error());
  auto pid = os::process_id(*child);
  if (!pid) {
    (void)child->terminate();
    (void)child->wait();
    return std::unexpected("cannot start the browser " + os::to_utf8_lossy(program) + ": " + pid.error());
  }
  // The child's ends close here: the browser holds its own copies, and its end of the pipe
  // shows once it is gone.
  return std::make_unique<LaunchedBrowser>(std::move(*child), *pid, std::move(commands.write_end),
                                           std::move(answers.read_end));
}

std::vector<std::string> process_arguments() {
  std::vector<std::string> out;
  for (const auto& argument : os::process_arguments()) out.push_back(os::to_utf8_lossy(argument));
  return out;
}

}  // namespace framewell_desktop::webhost::engine
