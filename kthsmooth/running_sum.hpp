#pragma once
// The running sum of the listing's sort over its counts of each sub-bucket:
// each entry becomes the sum of itself and all before it, on the code of
// the chosen instruction-set level (isa.hpp). Cost: O(entries), in place.
// Checked: the vector path against the scalar one on every length up to
// 100 (tests/kthsmooth_test.cpp), and the listing at every level against
// the scalar level.

#include <cstdint>
#include <span>

#include "isa.hpp"

namespace kthsmooth::detail {

// An entry at a time, the reference for the vector path.
inline void running_sum_scalar(std::span<std::uint32_t> a) noexcept {
  std::uint32_t sum = 0;
  for (std::uint32_t& x : a) x = sum += x;
}

#if NUMTOOLS_X86_LAYERS
// The same sixteen entries at a time in AVX-512 registers
// (running_sum_avx512.cpp); only where the processor has the avx512 level.
void running_sum_avx512(std::span<std::uint32_t> a) noexcept;
#endif

// With the code of `level`, one of numtools::levels_here().
inline void running_sum(std::span<std::uint32_t> a,
                        [[maybe_unused]] numtools::isa_level level = numtools::chosen_isa()) noexcept {
#if NUMTOOLS_X86_LAYERS
  if (level >= numtools::isa_level::avx512) return running_sum_avx512(a);
#endif
  running_sum_scalar(a);
}

}  // namespace kthsmooth::detail
