// Native text as printable ASCII, for reports that helper programs write and tests read back.
#pragma once

#include <cstdio>
#include <string>
#include <type_traits>

#include "os/native.hpp"

namespace test_support {

// Printable ASCII as is; every other code unit (UTF-16 on Windows, byte elsewhere) as \u{XXXX}.
inline std::string escaped(framewell_desktop::os::NativeStringView text) {
  std::string out;
  for (const auto c : text) {
    const auto u = static_cast<unsigned>(static_cast<std::make_unsigned_t<framewell_desktop::os::NativeChar>>(c));
    if (u >= 0x20 && u < 0x7F) {
      out.push_back(static_cast<char>(u));
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%X}", u);
      out += buf;
    }
  }
  return out;
}

}  // namespace test_support
