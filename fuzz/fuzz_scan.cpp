// Fuzz target: rootsum's fast block scanner against the scalar one on
// arbitrary bytes, at every instruction-set level here above scalar, with a
// value limit taken from the first byte. Any difference in the tally or in
// where and why they stop aborts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scan.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::int64_t limit = data[0] == 255 ? INT64_MAX : data[0] % 16;
  // The text with the readable padding scan_fast may touch on either side.
  std::string buffer(16 + size - 1 + 64, '5');
  buffer.replace(16, size - 1, reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string_view text = std::string_view(buffer).substr(16, size - 1);
  // The scanners take texts that end at white space or at the end of input.
  rootsum::tally expected;
  const rootsum::scan_stop stop = rootsum::scan_scalar(text, limit, expected);
  for (const auto use : numtools::levels_here()) {
    if (use == numtools::isa_level::scalar) continue;  // scan_scalar itself
    rootsum::tally got;
    const rootsum::scan_stop s = rootsum::scan_fast(text, limit, got, use);
    if (s.at != stop.at || s.bad != stop.bad || got.values != expected.values || got.sum != expected.sum ||
        got.nonpowers != expected.nonpowers) {
      std::abort();
    }
  }
  return 0;
}
