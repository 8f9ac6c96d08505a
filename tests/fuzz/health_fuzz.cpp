// The health answer's classification: total, stable, decided by the first 12 bytes alone, and
// healthy only for the two status lines of a 200 answer, letter case included.
#include <algorithm>
#include <cstdint>
#include <string>

#include "sidecars/health.hpp"
#include "support/check.hpp"
#include "support/input.hpp"

using framewell_desktop::is_healthy_answer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string answer(fwfuzz::as_text(data, size));
  const auto context = [&] { return "answer: " + fwfuzz::printable(answer); };
  const bool healthy = is_healthy_answer(answer);
  FW_FUZZ_CHECK(is_healthy_answer(answer) == healthy, context());

  const bool expected = answer.starts_with("HTTP/1.1 200") || answer.starts_with("HTTP/1.0 200");
  FW_FUZZ_CHECK(healthy == expected, context());

  // What follows the status code never matters, and a probe that read fewer bytes than the
  // status line's 12 was not answered.
  FW_FUZZ_CHECK(is_healthy_answer(answer.substr(0, 12)) == healthy, context());
  FW_FUZZ_CHECK(is_healthy_answer(answer + std::string("\r\n\0x", 5) + answer) == healthy || answer.size() < 12, context());
  for (std::size_t n = 0; n < std::min<std::size_t>(answer.size(), 12); ++n)
    FW_FUZZ_CHECK(!is_healthy_answer(answer.substr(0, n)), context());

  // Changing any one of the first 12 bytes of a healthy answer makes it unhealthy, except the
  // minor version digit, which may be 0 or 1.
  if (healthy) {
    for (std::size_t i = 0; i < 12; ++i) {
      for (const char replacement : {'\0', ' ', '2', 'h', 't', 'p', '0', '1', static_cast<char>(0xC8)}) {
        if (replacement == answer[i]) continue;
        std::string changed = answer;
        changed[i] = replacement;
        const bool minor_version = i == 7 && (replacement == '0' || replacement == '1');
        FW_FUZZ_CHECK(is_healthy_answer(changed) == minor_version, context() + "\nchanged: " + fwfuzz::printable(changed));
      }
    }
  }
  return 0;
}
