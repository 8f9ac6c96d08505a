// Child processes: launching one with its output in a file, and the handle that owns it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/handle.hpp"
#include "os/native.hpp"

namespace framewell_desktop::os {

// How an ended process ended: with an exit code, or (POSIX only) killed by a signal.
struct ExitStatus {
  enum class Kind { Code, Signal } kind = Kind::Code;
  std::uint32_t value = 0;
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};

// "exit code: N" in decimal, or "0x" and lower-case hexadecimal when bit 31 is set (a Windows
// status code is never shown as a negative number); "signal: N" for a signalled child.
std::string exit_status_text(const ExitStatus& status);

// A started child process. It owns the process handle (a pidfd on Linux) and the handle of the
// process's first thread (none on Linux); it holds no process id. Discarding it closes the
// handles and leaves the process running.
class ChildProcess {
 public:
  ChildProcess(NativeHandle process, NativeHandle main_thread) noexcept
      : process_(std::move(process)), main_thread_(std::move(main_thread)) {}
  ChildProcess(ChildProcess&&) noexcept = default;
  ChildProcess& operator=(ChildProcess&&) noexcept = default;
  // Closes the process handle, then the thread handle; never ends the process.
  ~ChildProcess() {
    process_.reset();
    main_thread_.reset();
  }

  // Whether the process has ended, without waiting: its status once ended, nullopt while it
  // runs; the error text when the system cannot tell.
  std::expected<std::optional<ExitStatus>, std::string> try_wait();
  // Ends the process at once: TerminateProcess with exit code 1, or SIGKILL.
  std::expected<void, std::string> terminate();
  // Waits without a time limit for the process to end.
  std::expected<ExitStatus, std::string> wait();

  const NativeHandle& process_handle() const noexcept { return process_; }
  const NativeHandle& main_thread_handle() const noexcept { return main_thread_; }

 private:
  NativeHandle process_;
  NativeHandle main_thread_;
  // On POSIX the wait that reaps the child consumes its status; it is kept for later queries.
  std::optional<ExitStatus> reaped_;
};

// Opens the file that will take a child's standard output and error: write only, created when
// absent, emptied when present; on Windows others may read, write and delete it meanwhile. The
// error is the operating-system error text.
std::expected<NativeHandle, std::string> open_child_log(const Path& path);

// A second handle to the same open file (so one file position), not inheritable.
std::expected<NativeHandle, std::string> duplicate_handle(const NativeHandle& handle);

// Where a standard stream of a child comes from when the request gives it no handle.
enum class StandardStream {
  NullDevice,  // the null device: input at its end, output discarded
  Shell,       // the launching process's own stream
};

// A handle of the launching process that the child receives besides its standard streams.
struct ChildHandle {
  const NativeHandle* handle = nullptr;
  // POSIX: the descriptor number it takes in the child (3 or above). Without one it keeps its
  // own number, as a Windows handle always keeps its value; the child learns the value from its
  // command line. Windows refuses a number.
  std::optional<int> at;
};

struct LaunchRequest {
  Path program;                    // as given; the system's program lookup resolves it
  std::vector<std::string> args;   // after the program, in order
  Path working_dir;
  // Set over the launching process's environment at the moment of launch, in order.
  std::vector<std::pair<std::string, std::string>> env;
  const NativeHandle* stdout_handle = nullptr;
  const NativeHandle* stderr_handle = nullptr;
  StandardStream input = StandardStream::NullDevice;
  // Standard output and error where no handle is given for them.
  StandardStream output = StandardStream::Shell;
  // The only handles besides the standard streams that reach the child.
  std::vector<ChildHandle> handles;
};

// Starts the program with no console window (Windows) or in a process group of its own
// (POSIX). The child receives its standard streams and the request's handles and no other
// handle of the launching process (Windows: the attribute that lists the handles to inherit;
// POSIX: every other descriptor above 2 closed). The error is the lookup's fixed text
// ("program not found", "program path has no file name"), a refusal of an unsafe batch-file
// argument or of a handle that cannot be placed, or the operating-system error text.
std::expected<ChildProcess, std::string> launch_process(const LaunchRequest& request);

// The system's id of the child, the number other tools show for it.
std::expected<std::int64_t, std::string> process_id(const ChildProcess& child);

}  // namespace framewell_desktop::os
