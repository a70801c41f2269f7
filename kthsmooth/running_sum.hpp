#pragma once
// The running sum of the listing's sort over its counts of each sub-bucket:
// each entry becomes the sum of itself and all before it.

#include <cstdint>
#include <span>

namespace kthsmooth::detail {

// An entry at a time, the reference for the vector path.
inline void running_sum_scalar(std::span<std::uint32_t> a) noexcept {
  std::uint32_t sum = 0;
  for (std::uint32_t& x : a) x = sum += x;
}

// The same sixteen entries at a time in AVX-512 registers
// (running_sum_avx512.cpp); only where running_sum_avx512_here says the
// processor has the instructions.
void running_sum_avx512(std::span<std::uint32_t> a) noexcept;
extern const bool running_sum_avx512_here;

inline void running_sum(std::span<std::uint32_t> a) noexcept {
  running_sum_avx512_here ? running_sum_avx512(a) : running_sum_scalar(a);
}

}  // namespace kthsmooth::detail
