// A failure of the window host, as its operations and its engine report it.
#pragma once

#include <string>

namespace framewell_desktop::webhost {

// Turned into text by describe_framework_error.
struct FrameworkError {
  enum class Kind { UnknownPath, NoDisplay, EngineStart, Engine, WindowLabelTaken, InvalidUrl, Other } kind;
  std::string detail;
};
std::string describe_framework_error(const FrameworkError& error);

}  // namespace framewell_desktop::webhost
