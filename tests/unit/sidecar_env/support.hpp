// Test helpers: environment variables restored on scope exit, and a private temporary folder tree.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/native.hpp"
#include "os/path.hpp"
#include "sidecars/environment.hpp"

namespace fw_test {

namespace os = framewell_desktop::os;

// Remembers a variable's raw value and puts it back (or removes it again) when it goes.
class EnvGuard {
 public:
  explicit EnvGuard(std::string name) : name_(std::move(name)), saved_(os::env_var_raw(name_)) {}
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  ~EnvGuard() {
    if (saved_)
      (void)os::set_env_var(name_, *saved_);
    else
      (void)os::unset_env_var(name_);
  }
  void set(std::string_view utf8) { set_native(os::from_utf8(utf8)); }
  void set_native(os::NativeStringView value) { ASSERT_TRUE(os::set_env_var(name_, value).has_value()) << name_; }
  void unset() { ASSERT_TRUE(os::unset_env_var(name_).has_value()) << name_; }

 private:
  std::string name_;
  std::optional<os::NativeString> saved_;
};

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

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempTree {
 public:
  TempTree() {
    std::random_device seed;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string name = "fw-sidecar-env-" + std::to_string(seed()) + "-" + std::to_string(now);
    root_ = os::path_join(os::temp_dir(), name);
    EXPECT_TRUE(os::create_dir_all(root_).has_value());
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;
  ~TempTree() {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(root_), ec);
  }
  const os::Path& root() const { return root_; }
  os::Path path(std::string_view relative) const { return os::path_join(root_, relative); }
  os::Path folder(std::string_view relative) const {
    const os::Path p = path(relative);
    EXPECT_TRUE(os::create_dir_all(p).has_value());
    return p;
  }
  os::Path file(std::string_view relative, std::string_view bytes = "") const {
    const os::Path p = path(relative);
    if (auto parent = os::path_parent(p)) {
      EXPECT_TRUE(os::create_dir_all(*parent).has_value());
    }
    EXPECT_TRUE(os::write_file(p, bytes).has_value());
    return p;
  }

 private:
  os::Path root_;
};

inline std::optional<std::string> value_of(const framewell_desktop::SidecarEnvironment& env, std::string_view name) {
  for (const auto& [n, v] : env)
    if (n == name) return v;
  return std::nullopt;
}

}  // namespace fw_test
