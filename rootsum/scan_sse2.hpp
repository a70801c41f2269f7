#pragma once
// The SSE2 layer of rootsum's fast scanner (scan_fast.cpp), for every x86-64
// processor, and the SSE2 pieces the wider layers (scan_avx2.hpp,
// scan_avx512.hpp) share:
// - classify: a block of 64 bytes to bit masks of white space, signs and
//   digits, by byte compares;
// - digits: a token of up to 16 bytes from the 16 bytes that end at its
//   end, a saturating subtraction clearing the bytes before its digits and
//   its sign, and multiply-adds making pairs, fours and eights, with no
//   loop over the digits and no branch on their number;
// - decide: the bases of a batch of values four at a time in vector
//   registers, the signs applied, the two words of the table of higher
//   powers (powers.hpp) that may hold a value read with one 64-bit load a
//   value, and four square tests at once.
// Cost: a few instructions a byte to classify and about a dozen a token and
// a value (about 76 a value in all on bench/rootsum.sh's values, callgrind);
// no memory beyond small tables. Status: tested through scan_fast against
// scan_scalar at every block offset (tests/rootsum_test.cpp, fuzz_scan).
// Internal: not installed.

#include "intrinsics.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "powers.hpp"

namespace rootsum::simd {

// The most values one call of decide takes: the sums of a batch are kept in
// 32-bit lanes, split at bit 16, and so cannot overflow.
inline constexpr int most_decided = 1 << 12;

struct masks {
  std::uint64_t space, sign, digit;
};

// digit_floor[n]: '0' in the last n of 16 bytes, 0xFF in the others. A
// token of 17 to 63 bytes (one that lies in a block) takes the last row:
// its first byte keeps 10 more than its digit, so that the first pair of
// digits is 100 to 199 and the magnitude at least 10^16, which sends its
// block to the checked path, and the token to the strict parser, without a
// test of its length.
inline constexpr std::size_t longest_in_block = 63;
alignas(16) inline constexpr std::array<std::array<std::uint8_t, 16>, longest_in_block + 1> digit_floor = [] {
  std::array<std::array<std::uint8_t, 16>, longest_in_block + 1> t{};
  for (std::size_t n = 0; n <= longest_in_block; ++n) {
    for (std::size_t i = 0; i < 16; ++i) t[n][i] = i + n < 16 ? 0xFF : '0';
    if (n > 16) t[n][0] = '0' - 10;
  }
  return t;
}();

// The 16 bytes that end at `end` as digit values, the last `length` of them
// a token of digits with an optional sign, the rest cleared: a saturating
// subtraction of digit_floor[length] clears the bytes before the token, and
// the sign too, which lies below '0'. So the value's digits stand most
// significant first behind zeros.
inline __m128i last_digits(const char* end, std::size_t length) {
  return _mm_subs_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16)),
                       _mm_load_si128(reinterpret_cast<const __m128i*>(digit_floor[length].data())));
}

// Four 32-bit lanes of four-digit groups, the most significant first, to the two eight-digit halves in
// the low 64 bits, and those to the value.
inline std::uint64_t join_groups(__m128i quads) {
  const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(quads, quads), _mm_set1_epi32(10000 + (1 << 16)));
  const __m128i high = _mm_mul_epu32(eights, _mm_set1_epi32(100000000));  // the first half, scaled, in 64 bits
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_add_epi64(high, _mm_srli_epi64(eights, 32))));
}

// The rounded square roots of four values from 0 to 2^31 - 1, exact on a
// perfect square r^2: its single-precision root is r in the default
// rounding mode and within 0.01 of r in any, so adding a half before
// truncating gives r whatever mode a caller has set.
inline __m128i nearest_root(__m128i v) {
  return _mm_cvttps_epi32(_mm_add_ps(_mm_sqrt_ps(_mm_cvtepi32_ps(v)), _mm_set1_ps(0.5f)));
}

struct sse2 {
  static constexpr int lanes = 4;                 // values a step of decide takes
  static constexpr bool converts_blocks = false;  // see avx512::convert
  struct constants {};                            // see avx512::constants
  static constants make_constants() { return {}; }
  // Bytes from lo to lo + span, by one unsigned comparison: subtracting lo
  // wraps the others past span, and a saturating subtraction of span leaves
  // zero just for those in the range.
  static __m128i in_range(__m128i c, char lo, char span) {
    return _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(c, _mm_set1_epi8(lo)), _mm_set1_epi8(span)), _mm_setzero_si128());
  }

  static masks classify(const char* p, constants) {
    masks m{0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      const __m128i ws = _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(' ')), in_range(c, '\t', '\r' - '\t'));
      const __m128i sg = _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('+')), _mm_cmpeq_epi8(c, _mm_set1_epi8('-')));
      // movemask's bits fill the low 16 of a non-negative int.
      m.space |= static_cast<std::uint64_t>(_mm_movemask_epi8(ws)) << (16 * i);
      m.sign |= static_cast<std::uint64_t>(_mm_movemask_epi8(sg)) << (16 * i);
      m.digit |= static_cast<std::uint64_t>(_mm_movemask_epi8(in_range(c, '0', 9))) << (16 * i);
    }
    return m;
  }

  // The token of `length` (up to 16) bytes ending at `end`: pairs, fours,
  // eights, by multiply-adds.
  static std::uint64_t digits(const char* end, std::size_t length) {
    // A 16-bit lane holds the digits a (low byte) and b as a + 256 b; times
    // 2561 that is a + 256 (10 a + b) modulo 2^16, whose high byte is the
    // pair 10 a + b.
    // (GCC would turn the multiplication by a known constant into four
    // shifts and adds, slower here: the empty asm hides the constant.)
    __m128i factor = _mm_set1_epi16(2561);
    asm("" : "+x"(factor));
    const __m128i pairs = _mm_srli_epi16(_mm_mullo_epi16(last_digits(end, length), factor), 8);
    return join_groups(_mm_madd_epi16(pairs, _mm_set1_epi32(100 + (1 << 16))));
  }
  // The low 32 bits of the lane products a * b: SSE2 multiplies only the
  // even lanes, into 64 bits, so the odd ones are shifted down for a second
  // multiplication.
  static __m128i mullo(__m128i a, __m128i b) {
    const __m128i even = _mm_mul_epu32(a, b), odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
  }
  // The base of each lane's value where it is a higher power, else 0, from
  // the words at its home and the next (`at_home`, `after`), as
  // power_table::higher_base.
  static __m128i pick(__m128i h, __m128i at_home, __m128i after) {
    const __m128i tag =
        _mm_srli_epi32(_mm_slli_epi32(h, power_table::home_bits), power_table::home_bits - power_table::base_bits - 1);
    const __m128i a = _mm_xor_si128(at_home, tag);
    const __m128i b = _mm_xor_si128(after, _mm_or_si128(tag, _mm_set1_epi32(power_table::moved)));
    const __m128i zero = _mm_setzero_si128();
    return _mm_or_si128(_mm_and_si128(a, _mm_cmpeq_epi32(_mm_srli_epi32(a, power_table::base_bits), zero)),
                        _mm_and_si128(b, _mm_cmpeq_epi32(_mm_srli_epi32(b, power_table::base_bits), zero)));
  }
  // The words at the homes of four lanes (two 64-bit pairs in each of `p01`
  // and `p23`), and those after them, each in its lane.
  static __m128i homes_of(__m128i p01, __m128i p23, bool after) {
    const __m128 a = _mm_castsi128_ps(p01), b = _mm_castsi128_ps(p23);
    return _mm_castps_si128(after ? _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))
                                  : _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
  }
  // As power_table::higher_base, four values at once; the four pairs of
  // words are read one by one (the homes fit in 16 bits).
  static __m128i higher_base(__m128i xs) {
    const __m128i h = mullo(xs, _mm_set1_epi32(static_cast<int>(power_table::factor)));
    const __m128i home = _mm_srli_epi32(h, power_table::check_bits);
    const auto pair = [&](int at) {  // the word at home `at` and the next, in the low 64 bits
      std::uint64_t w;
      std::memcpy(&w, &higher_powers.words[static_cast<std::size_t>(at)], sizeof w);
      return _mm_cvtsi64_si128(static_cast<long long>(w));
    };
    const __m128i p01 = _mm_unpacklo_epi64(pair(_mm_extract_epi16(home, 0)), pair(_mm_extract_epi16(home, 2)));
    const __m128i p23 = _mm_unpacklo_epi64(pair(_mm_extract_epi16(home, 4)), pair(_mm_extract_epi16(home, 6)));
    return pick(h, homes_of(p01, p23, false), homes_of(p01, p23, true));
  }
  // r * r for r below 2^16 in each lane, to 32 bits: the low and the high
  // halves of the product of the lanes' low 16 bits (their high 16 are 0).
  static __m128i square_of(__m128i r) {
    return _mm_or_si128(_mm_mullo_epi16(r, r), _mm_slli_epi32(_mm_mulhi_epu16(r, r), 16));
  }
  // Adds the bases of the values of x[0, n) to `sum` and returns how many
  // of them are no powers: x[i] is the value, or its magnitude where
  // lead[i] is '-' (n a multiple of 4, at most most_decided; both arrays
  // aligned to 16 bytes). With `store`, each base is also written to out[i]
  // (aligned as x); without it, out is not used.
  template <bool store = false>
  static std::int64_t decide(const std::int32_t* x, const std::int32_t* lead, int n, std::int64_t& sum,
                             std::int32_t* out = nullptr) {
    __m128i low = _mm_setzero_si128(), high = _mm_setzero_si128(), nonpowers = _mm_setzero_si128();
    for (int i = 0; i < n; i += 4) {
      const __m128i minus =
          _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(lead + i)), _mm_set1_epi32('-'));
      const __m128i xs =
          _mm_sub_epi32(_mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(x + i)), minus), minus);
      const __m128i b = higher_base(xs);
      const __m128i r = nearest_root(_mm_andnot_si128(_mm_srai_epi32(xs, 31), xs));  // of max(x, 0)
      // 46,341^2 wraps past 2^31, but only values near 2^31 round to 46,341,
      // and none of them is the wrapped square.
      const __m128i square = _mm_cmpeq_epi32(square_of(r), xs);
      const __m128i other = _mm_cmpeq_epi32(b, _mm_setzero_si128());  // no higher power
      const __m128i root = _mm_or_si128(b, _mm_and_si128(other, r));
      const __m128i nonpower = _mm_andnot_si128(square, other);
      const __m128i bases = _mm_or_si128(_mm_and_si128(nonpower, xs), _mm_andnot_si128(nonpower, root));
      if constexpr (store) _mm_store_si128(reinterpret_cast<__m128i*>(out + i), bases);
      nonpowers = _mm_sub_epi32(nonpowers, nonpower);
      // The sum in 32-bit lanes, as the bases' low 16 bits and the rest: a
      // lane adds at most most_decided / 4 of each.
      low = _mm_add_epi32(low, _mm_and_si128(bases, _mm_set1_epi32(0xFFFF)));
      high = _mm_add_epi32(high, _mm_srai_epi32(bases, 16));
    }
    return add_up(low, high, nonpowers, sum);
  }
  static std::int64_t add_up(__m128i low, __m128i high, __m128i nonpowers, std::int64_t& sum) {
    alignas(16) std::int32_t l[4], h[4], c[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(l), low);
    _mm_store_si128(reinterpret_cast<__m128i*>(h), high);
    _mm_store_si128(reinterpret_cast<__m128i*>(c), nonpowers);
    std::int64_t count = 0;
    for (int i = 0; i < 4; ++i) {
      sum += std::int64_t{h[i]} * 65536 + l[i];
      count += c[i];
    }
    return count;
  }
};

}  // namespace rootsum::simd
