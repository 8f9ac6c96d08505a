// Test helpers: environment variables restored on scope exit, a private temporary folder, and
// the names and texts the environment tests share.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "os/env.hpp"
#include "os/fs.hpp"
#include "os/native.hpp"
#include "os/path.hpp"
#include "sidecars/environment.hpp"
#include "support/env_guard.hpp"
#include "support/temp_folder.hpp"

namespace fw_test {

namespace os = framewell_desktop::os;

using test_support::EnvGuard;
using test_support::TempFolder;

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

}  // namespace fw_test
