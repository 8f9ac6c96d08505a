// Shared helpers of the sidecar tests: temporary folders, environment overrides, the helper
// child program, small loopback servers, the stand-in Node server, and the names and texts the
// environment tests share.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>
#include <string>
#include <string_view>
#include <thread>

#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/native.hpp"
#include "os/net.hpp"
#include "os/path.hpp"
#include "os/process.hpp"
#include "sidecars/environment.hpp"
#include "sidecars/record.hpp"
#include "support/env_guard.hpp"
#include "support/temp_folder.hpp"
#include "webhost/app.hpp"

namespace sidecar_test {

namespace os = framewell_desktop::os;
using namespace std::chrono_literals;

using test_support::EnvGuard;
using test_support::TempFolder;

// The record and the run events that end its children.
using framewell_desktop::append_sidecars;
using framewell_desktop::handle_run_event;
using framewell_desktop::Sidecars;
using framewell_desktop::webhost::AppRunEvent;
using framewell_desktop::webhost::RunEventKind;

inline std::string utf8(const os::Path& p) { return os::to_utf8_lossy(p); }

inline std::string read_text(const os::Path& p) { return os::read_file(p).value_or(std::string("<unreadable>")); }

inline os::Path bin_dir() { return *os::path_parent(*os::current_exe_path()); }

// The helper program beside the test binaries (tests/programs/sidecar_child.cpp).
inline os::Path child_program() {
  return os::path_join(bin_dir(), "sidecar_child" + std::string(os::exe_suffix));
}

// A folder of the source tree in the platform's path form.
inline os::Path source_path(std::string_view rel) {
  std::string p = std::string(FW_SOURCE_DIR) + "/" + std::string(rel);
#ifdef _WIN32
  for (char& c : p)
    if (c == '/') c = '\\';
  p = "Z:" + p;  // the Unix root as Wine maps it
#endif
  return os::from_utf8(p);
}

// Starts the helper program in the given mode with no output, input or environment changes.
inline os::ChildProcess launch_child(const std::string& mode) {
  os::LaunchRequest r;
  r.program = child_program();
  r.args = {mode};
  r.working_dir = bin_dir();
  auto child = os::launch_process(r);
  if (!child) throw std::runtime_error("cannot start the helper program: " + child.error());
  return std::move(*child);
}

// A helper child that is ended when the test is over, whatever happened.
struct Running {
  os::ChildProcess child;
  explicit Running(os::ChildProcess c) : child(std::move(c)) {}
  explicit Running(const std::string& mode) : child(launch_child(mode)) {}
  ~Running() {
    (void)child.terminate();
    (void)child.wait();
  }
};

// A child that has already ended with the given code.
inline os::ChildProcess ended_child(unsigned code) {
  os::ChildProcess c = launch_child("exit:" + std::to_string(code));
  (void)c.wait();
  return c;
}

// A loopback server on a port of the system's choosing that treats each connection, one after
// another, with the given behaviour until it is discarded.
class TinyServer {
 public:
  using Behaviour = std::function<void(os::Socket&)>;
  explicit TinyServer(Behaviour behaviour) : listener_(*os::net::listen_loopback(0, 16)) {
    port_ = *os::net::local_port(listener_);
    thread_ = std::thread([this, behaviour = std::move(behaviour)] {
      while (!stop_) {
        auto conn = os::net::accept_connection(listener_);
        if (!conn || stop_) break;
        ++connections_;
        behaviour(*conn);
      }
    });
  }
  ~TinyServer() {
    stop_ = true;
    (void)os::net::connect_loopback(port_, 1000ms);  // wakes the accept
    thread_.join();
  }
  std::uint16_t port() const { return port_; }
  int connections() const { return connections_; }

 private:
  os::Socket listener_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// Reads the request (one receive is enough for the 45 bytes), then sends the reply.
inline TinyServer::Behaviour reply(std::string bytes) {
  return [bytes = std::move(bytes)](os::Socket& s) {
    (void)os::net::receive_once(s, 1024);
    (void)os::net::send_all(s, bytes);
  };
}

// An application handle with an empty Sidecars record registered, as the shell sets it up.
inline framewell_desktop::webhost::AppHandle app_with_record() {
  auto builder = framewell_desktop::webhost::new_app_builder();
  framewell_desktop::webhost::register_managed_state(builder, framewell_desktop::Sidecars{});
  return framewell_desktop::webhost::make_engineless_app_handle(std::move(builder), {});
}

inline std::vector<os::ChildProcess>& stored(const framewell_desktop::webhost::AppHandle& app) {
  // Tests run on one thread; the list is read after the code under test has let go of it.
  auto& record = framewell_desktop::webhost::get_managed_state<framewell_desktop::Sidecars>(app);
  return *record.children.lock();
}

// The variables that decide where the start looks (the data folder, the server root, the
// runtime, an attached port), set for one test and put back after it; nullopt removes one.
struct StartVariables {
  EnvGuard data, root, node, attach;
  StartVariables(const std::optional<os::NativeString>& data_dir, const std::optional<os::NativeString>& server_root,
                 const std::optional<os::NativeString>& runtime)
      : data{"FRAMEWELL_DATA_DIR", data_dir},
        root{"FRAMEWELL_SERVER_ROOT", server_root},
        node{"FRAMEWELL_NODE", runtime},
        attach{"FRAMEWELL_ATTACH_PORT", std::nullopt} {}
};

// Polls until the condition holds or the time is up.
inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

// A child process that has not ended yet.
inline bool running(os::ChildProcess& c) {
  auto s = c.try_wait();
  return s.has_value() && !s->has_value();
}

// An application handle whose Sidecars list was poisoned: a holder of its lock failed.
inline framewell_desktop::webhost::AppHandle app_with_poisoned_record() {
  auto app = app_with_record();
  auto& record = framewell_desktop::webhost::get_managed_state<framewell_desktop::Sidecars>(app);
  try {
    auto guard = record.children.lock();
    throw 1;
  } catch (int) {
  }
  return app;
}

// Native text that is not valid Unicode: a lone byte 0xFF on Linux, an unpaired surrogate on Windows.
inline os::NativeString invalid_unicode_native() {
#ifdef _WIN32
  return os::NativeString{L'x', static_cast<wchar_t>(0xD800), L'y'};
#else
  return os::NativeString{'x', '\xFF', 'y'};
#endif
}

// The variable that decides the system's temporary folder.
#ifdef _WIN32
inline constexpr std::string_view temp_folder_variable = "TMP";
#else
inline constexpr std::string_view temp_folder_variable = "TMPDIR";
#endif

inline std::string ffmpeg_name() { return "ffmpeg" + std::string(os::exe_suffix); }

inline std::optional<std::string> value_of(const framewell_desktop::SidecarEnvironment& env, std::string_view name) {
  for (const auto& [n, v] : env)
    if (n == name) return v;
  return std::nullopt;
}

}  // namespace sidecar_test
