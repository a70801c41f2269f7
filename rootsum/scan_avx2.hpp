#pragma once
// The AVX2 layer of rootsum's fast scanner (scan_fast.cpp), at the avx2
// level (isa.hpp: AVX2, BMI, BMI2 and POPCNT); its functions carry the
// level's target attributes and run only where the processor has it:
// - classify: a block of 64 bytes to bit masks of white space, signs and
//   digits by two nibble-table lookups a byte;
// - digits: as the SSE2 layer's, the pairs made by one multiply-add;
// - decide: eight values at once, the two words of the table of higher
//   powers that may hold a value read with one 64-bit gather element.
// Cost: about 51 instructions a value in all on bench/rootsum.sh's values
// (callgrind); no memory beyond small tables. Status: tested through
// scan_fast against scan_scalar at every block offset
// (tests/rootsum_test.cpp, fuzz_scan). Internal: not installed.

#include "scan_sse2.hpp"

namespace rootsum::simd {

struct avx2 {
  static constexpr int lanes = 8;
  static constexpr bool converts_blocks = false;
  using constants = sse2::constants;
  static constants make_constants() { return {}; }
  // Each byte's class by two table lookups, one by each half of the byte,
  // and'ed: bit 0 white space below ' ', bit 1 ' ', bit 2 '+', bit 3 '-',
  // bit 4 a digit; 0 for any other byte (a byte from 0x80 looks up 0).
  NUMTOOLS_TARGET_AVX2 static masks classify(const char* p, constants) {
    const __m256i by_high = _mm256_setr_epi8(1, 0, 2 | 4 | 8, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                             1, 0, 2 | 4 | 8, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i by_low =
        _mm256_setr_epi8(2 | 16, 16, 16, 16, 16, 16, 16, 16, 16, 1 | 16, 1, 1 | 4, 1, 1 | 8, 0, 0,  //
                         2 | 16, 16, 16, 16, 16, 16, 16, 16, 16, 1 | 16, 1, 1 | 4, 1, 1 | 8, 0, 0);
    masks m{0, 0, 0};
    for (int i = 0; i < 2; ++i) {
      const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
      const __m256i high = _mm256_and_si256(_mm256_srli_epi16(c, 4), _mm256_set1_epi8(0x0F));
      const __m256i cls = _mm256_and_si256(_mm256_shuffle_epi8(by_high, high), _mm256_shuffle_epi8(by_low, c));
      // Adding 0x7F with saturation sets a byte's top bit where any of the
      // chosen class bits is set.
      const __m256i ws = _mm256_adds_epu8(_mm256_and_si256(cls, _mm256_set1_epi8(1 | 2)), _mm256_set1_epi8(0x7F));
      const __m256i sg = _mm256_adds_epu8(_mm256_and_si256(cls, _mm256_set1_epi8(4 | 8)), _mm256_set1_epi8(0x7F));
      const __m256i digit = _mm256_slli_epi16(cls, 3);  // bit 4 to the top bit of its byte
      m.space |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(ws))} << (32 * i);
      m.sign |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(sg))} << (32 * i);
      m.digit |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(digit))} << (32 * i);
    }
    return m;
  }

  // As power_table::higher_base, eight values at once: each pair of words
  // read with a 64-bit gather, split into the words at the homes and those
  // after them, and xor'ed with what they hold for the value; min(probe,
  // no_base) keeps a base and turns any other probe into no_base, which the
  // mask clears.
  NUMTOOLS_TARGET_AVX2 static __m256i higher_base(__m256i xs) {
    const __m256i h = _mm256_mullo_epi32(xs, _mm256_set1_epi32(static_cast<int>(power_table::factor)));
    const __m256i home = _mm256_srli_epi32(h, power_table::check_bits);
    const auto* words = reinterpret_cast<const long long*>(higher_powers.words.data());
    const __m256 p0 = _mm256_castsi256_ps(_mm256_i32gather_epi64(words, _mm256_castsi256_si128(home), 4));
    const __m256 p1 = _mm256_castsi256_ps(_mm256_i32gather_epi64(words, _mm256_extracti128_si256(home, 1), 4));
    // The shuffles take lanes 0, 1, 4, 5, 2, 3, 6, 7; the permutes put them in order.
    const __m256i at_home = _mm256_permute4x64_epi64(
        _mm256_castps_si256(_mm256_shuffle_ps(p0, p1, _MM_SHUFFLE(2, 0, 2, 0))), _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i after = _mm256_permute4x64_epi64(
        _mm256_castps_si256(_mm256_shuffle_ps(p0, p1, _MM_SHUFFLE(3, 1, 3, 1))), _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i tag = _mm256_srli_epi32(_mm256_slli_epi32(h, power_table::home_bits),
                                          power_table::home_bits - power_table::base_bits - 1);
    const __m256i no_base = _mm256_set1_epi32(power_table::no_base);
    const __m256i a = _mm256_min_epu32(_mm256_xor_si256(at_home, tag), no_base);
    const __m256i b = _mm256_min_epu32(_mm256_xor_si256(after, _mm256_or_si256(tag, no_base)), no_base);
    return _mm256_and_si256(_mm256_or_si256(a, b), _mm256_set1_epi32(power_table::no_base - 1));
  }

  // As sse2::decide, eight values at once, the table read with gathers
  // (n a multiple of 8, the arrays aligned to 32 bytes, out too with `store`).
  template <bool store = false>
  NUMTOOLS_TARGET_AVX2 static std::int64_t decide(const std::int32_t* x, const std::int32_t* lead, int n,
                                                  std::int64_t& sum, std::int32_t* out = nullptr) {
    __m256i low = _mm256_setzero_si256(), high = _mm256_setzero_si256(), nonpowers = _mm256_setzero_si256();
    for (int i = 0; i < n; i += 8) {
      const __m256i minus =
          _mm256_cmpeq_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(lead + i)), _mm256_set1_epi32('-'));
      const __m256i xs =
          _mm256_sub_epi32(_mm256_xor_si256(_mm256_load_si256(reinterpret_cast<const __m256i*>(x + i)), minus), minus);
      const __m256i b = higher_base(xs);
      const __m256i r = _mm256_cvttps_epi32(_mm256_add_ps(  // as nearest_root
          _mm256_sqrt_ps(_mm256_cvtepi32_ps(_mm256_max_epi32(xs, _mm256_setzero_si256()))), _mm256_set1_ps(0.5f)));
      const __m256i square = _mm256_cmpeq_epi32(_mm256_mullo_epi32(r, r), xs);  // (as in sse2::decide)
      const __m256i other = _mm256_cmpeq_epi32(b, _mm256_setzero_si256());
      const __m256i root = _mm256_or_si256(b, _mm256_and_si256(other, r));
      const __m256i nonpower = _mm256_andnot_si256(square, other);
      const __m256i bases = _mm256_blendv_epi8(root, xs, nonpower);
      if constexpr (store) _mm256_store_si256(reinterpret_cast<__m256i*>(out + i), bases);
      nonpowers = _mm256_sub_epi32(nonpowers, nonpower);
      low = _mm256_add_epi32(low, _mm256_and_si256(bases, _mm256_set1_epi32(0xFFFF)));
      high = _mm256_add_epi32(high, _mm256_srai_epi32(bases, 16));
    }
    return sse2::add_up(halves(low), halves(high), halves(nonpowers), sum);
  }
  NUMTOOLS_TARGET_AVX2 static __m128i halves(__m256i v) {
    return _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  }

  // pmaddubsw makes the pairs in one step.
  NUMTOOLS_TARGET_AVX2 static std::uint64_t digits(const char* end, std::size_t length) {
    const __m128i pairs = _mm_maddubs_epi16(last_digits(end, length), _mm_set1_epi16(10 + (1 << 8)));
    return join_groups(_mm_madd_epi16(pairs, _mm_set1_epi32(100 + (1 << 16))));
  }
};

}  // namespace rootsum::simd
