// The scanner and the array decide of the chosen instruction-set level
// (isa.hpp): the plain C++ ones at scalar, the block scanner of
// scan_fast.cpp above it. Cost: one switch a call (a block of text, or an
// array). Checked: tests/rootsum_test.cpp runs both at every level here
// against scan_scalar and power_root, and the programs at every level.

#include "scan.hpp"

namespace rootsum {

scan_stop scan_fast(std::string_view text, std::int64_t limit, tally& t, [[maybe_unused]] numtools::isa_level level) {
#if NUMTOOLS_X86_LAYERS
  if (level != numtools::isa_level::scalar) return scan_blocks(text, limit, t, level);
#endif
  return scan_scalar(text, limit, t);
}

void decide_values(std::span<const std::int32_t> values, int128& sum, std::int64_t& nonpowers,
                   [[maybe_unused]] numtools::isa_level level) {
#if NUMTOOLS_X86_LAYERS
  if (level != numtools::isa_level::scalar) return decide_blocks(values, sum, nonpowers, level);
#endif
  decide_scalar(values, sum, nonpowers);
}

void decide_bases(std::span<const std::int32_t> values, std::int32_t* bases, std::int64_t& nonpowers,
                  [[maybe_unused]] numtools::isa_level level) {
#if NUMTOOLS_X86_LAYERS
  if (level != numtools::isa_level::scalar) return bases_blocks(values, bases, nonpowers, level);
#endif
  bases_scalar(values, bases, nonpowers);
}

}  // namespace rootsum
