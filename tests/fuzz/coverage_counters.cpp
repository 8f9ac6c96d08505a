// Edge coverage for libFuzzer from g++'s -fsanitize-coverage=trace-pc. g++ calls
// __sanitizer_cov_trace_pc at every basic block; libFuzzer's own handler of that call is gone
// (it now expects clang's inline counters), so the link sends the calls here
// (-Wl,--wrap=__sanitizer_cov_trace_pc) and this file counts edges in libFuzzer's "extra
// counters" section, which libFuzzer reads and clears around every input.
#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t map_size = std::size_t{1} << 16;

// The previous block of this thread, shifted so that A->B and B->A count apart.
thread_local std::uintptr_t previous_block = 0;

}  // namespace

__attribute__((section("__libfuzzer_extra_counters"), used, aligned(64))) std::uint8_t fw_edge_counters[map_size];

extern "C" void __wrap___sanitizer_cov_trace_pc() {
  std::uintptr_t pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  // Mix the address so that nearby blocks spread over the map.
  pc ^= pc >> 17;
  pc *= 0x9E3779B97F4A7C15ull;
  const std::uintptr_t block = (pc >> 40) & (map_size - 1);
  std::uint8_t& counter = fw_edge_counters[block ^ previous_block];
  // Saturate instead of wrapping: a count of 256 must not read as no hit at all.
  if (counter != 0xFF) ++counter;
  previous_block = block >> 1;
}

// g++'s trace-cmp also reports floating-point comparisons, which libFuzzer has no use for.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}
