// Turning fuzz input bytes into the texts a target needs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fwfuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// UTF-16 texts separated by a zero byte. A byte stands for the code unit of the same value, so
// that a mutation hits the units that matter (quotes, backslashes, spaces, separators) often;
// 0xFF and the two bytes after it (high byte first) stand for any unit, surrogates included.
// A zero unit made that way is kept: the caller decides what it means.
inline std::vector<std::u16string> u16_fields(std::span<const std::uint8_t> data) {
  std::vector<std::u16string> fields(1);
  for (std::size_t i = 0; i < data.size(); ++i) {
    const std::uint8_t b = data[i];
    if (b == 0) {
      fields.emplace_back();
    } else if (b == 0xFF && i + 2 < data.size()) {
      fields.back().push_back(static_cast<char16_t>(data[i + 1] << 8 | data[i + 2]));
      i += 2;
    } else {
      fields.back().push_back(static_cast<char16_t>(b));
    }
  }
  return fields;
}

}  // namespace fwfuzz
