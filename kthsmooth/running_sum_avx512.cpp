// The listing sort's running sum sixteen entries at a time, at the avx512
// level (isa.hpp; the function carries its target attribute): each register
// of entries is summed in four shifted adds, and the last sum of the
// register before is added to all of it. The sums within registers do not
// wait on one another, so the chain from one register to the next is an add
// and a broadcast, where the scalar loop waits an add for each entry.
// Cost: about a dozen instructions for sixteen entries, against five an
// entry on the scalar path; a few percent of a listing's CPU
// (bench/kthsmooth.sh --list). Checked against running_sum_scalar on every
// length up to 100 and random entries at every level
// (tests/kthsmooth_listing_test.cpp) and through the listings' checks.

#include <cstddef>
#include <cstdint>
#include <span>

#include "intrinsics.hpp"
#include "running_sum.hpp"

namespace kthsmooth::detail {

NUMTOOLS_TARGET_AVX512 void running_sum_avx512(std::span<std::uint32_t> a) noexcept {
  std::uint32_t* const p = a.data();
  const std::size_t n = a.size();
  const __m512i zero = _mm512_setzero_si512(), last = _mm512_set1_epi32(15);
  __m512i before = zero;  // the sum of all entries before this register, in every lane
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m512i v = _mm512_loadu_si512(p + i);
    // Lane j gets the lanes j - 1, j - 2, j - 4 and j - 8 in turn (zeros
    // below lane 0).
    v = _mm512_add_epi32(v, _mm512_alignr_epi32(v, zero, 15));
    v = _mm512_add_epi32(v, _mm512_alignr_epi32(v, zero, 14));
    v = _mm512_add_epi32(v, _mm512_alignr_epi32(v, zero, 12));
    v = _mm512_add_epi32(v, _mm512_alignr_epi32(v, zero, 8));
    v = _mm512_add_epi32(v, before);
    _mm512_storeu_si512(p + i, v);
    before = _mm512_permutexvar_epi32(last, v);
  }
  auto sum = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(before)));
  for (; i < n; ++i) p[i] = sum += p[i];
}

}  // namespace kthsmooth::detail
