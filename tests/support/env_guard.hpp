// A process environment variable changed by a test and put back as it was when the test is done.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "os/env.hpp"
#include "os/native.hpp"

namespace test_support {

// Remembers the variable's raw value; on scope exit sets it back, or removes it again when it
// was absent.
class EnvGuard {
 public:
  using NativeString = framewell_desktop::os::NativeString;
  using NativeStringView = framewell_desktop::os::NativeStringView;

  explicit EnvGuard(std::string name) : name_(std::move(name)), saved_(framewell_desktop::os::env_var_raw(name_)) {}
  // Remembers, then sets the native value at once, or removes the variable for nullopt.
  EnvGuard(std::string name, const std::optional<NativeString>& value) : EnvGuard(std::move(name)) {
    if (value)
      set_native(*value);
    else
      unset();
  }
  // Remembers, then sets the UTF-8 value at once.
  EnvGuard(std::string name, const char* utf8) : EnvGuard(std::move(name)) { set(utf8); }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  ~EnvGuard() {
    if (saved_)
      (void)framewell_desktop::os::set_env_var(name_, *saved_);
    else
      (void)framewell_desktop::os::unset_env_var(name_);
  }

  void set(std::string_view utf8) { set_native(framewell_desktop::os::from_utf8(utf8)); }
  void set_native(NativeStringView value) {
    const auto r = framewell_desktop::os::set_env_var(name_, value);
    ASSERT_TRUE(r.has_value()) << name_ << ": " << r.error();
  }
  void unset() {
    const auto r = framewell_desktop::os::unset_env_var(name_);
    ASSERT_TRUE(r.has_value()) << name_ << ": " << r.error();
  }

 private:
  std::string name_;
  std::optional<NativeString> saved_;
};

}  // namespace test_support
