// The shell's compiled-in configuration: identity, packaging, command grants, assets, icon.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/command_grants.hpp"
#include "webhost/context.hpp"

namespace framewell_desktop::app {

// Names the per-user folders (roaming data, engine cache); the window host reads it from
// GeneratedContext::config.identifier.
inline constexpr std::string_view app_identifier = "com.orvik.framewell";
inline constexpr std::string_view product_name = "Orvik Video Editor";
inline constexpr std::string_view product_version = "0.1.1";

// A compiled-in text that does not parse (the version, a window pattern). This is the fatal
// error of the configuration thread: whoever runs generated_context() on that thread catches
// it (or any std::exception) at the thread's boundary, keeps what() as the failure, and the
// main thread then takes the "creation failed" path. Nothing is written or ended here.
class GeneratedContextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The compiled-in texts generated_context() is built from.
struct ContextTexts {
  std::string_view product_name = app::product_name;
  std::string_view version = product_version;
  std::string_view identifier = app_identifier;
  std::string_view window_pattern = main_window_pattern;
};

// The first image of the executable's icon, decoded: 32 x 32 RGBA, straight alpha, rows top to
// bottom, 4,096 bytes of read-only data.
std::span<const std::uint8_t> window_icon_pixels();

// Builds the configuration record from `texts`. Throws GeneratedContextError when the version
// is not a semantic version or the window pattern is not a glob pattern.
webhost::GeneratedContext build_generated_context(const ContextTexts& texts);

// The shell's configuration: build_generated_context() of the shipped texts, which always
// parse. Runs once per process, on the configuration thread.
webhost::GeneratedContext generated_context();

}  // namespace framewell_desktop::app
