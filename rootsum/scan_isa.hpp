#pragma once
// The instruction-set layers of rootsum's fast scanner (scan_fast.cpp), one
// struct for SSE2, in every x86-64 build, and one for AVX2, whose functions
// carry target attributes and run only where the processor has it (the
// AVX-512 layer, built on these, is in scan_avx512.hpp):
// - classify: a block of 64 bytes to bit masks of white space, signs and
//   digits (SSE2 compares; AVX2 two nibble-table lookups);
// - digits: a token of up to 16 bytes from the 16 bytes that end at its
//   end, a saturating subtraction clearing the bytes before its digits and
//   its sign, and multiply-adds making pairs, fours and eights, with no
//   loop over the digits and no branch on their number;
// - decide: the bases of a batch of values in vector registers, the signs
//   applied, the two words of the table of higher powers (powers.hpp)
//   that may hold a value read with one 64-bit gather element (AVX2) or
//   load (SSE2) a value, and four or eight square tests at once.
// Cost: a few instructions a byte to classify and about a dozen a token and
// a value; no memory beyond small tables. Status: tested through
// scan_fast against scan_scalar (see there). Internal: not installed.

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
  // aligned to 16 bytes).
  static std::int64_t decide(const std::int32_t* x, const std::int32_t* lead, int n, std::int64_t& sum) {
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

struct avx2 {
  static constexpr int lanes = 8;
  static constexpr bool converts_blocks = false;
  using constants = sse2::constants;
  static constants make_constants() { return {}; }
  // Each byte's class by two table lookups, one by each half of the byte,
  // and'ed: bit 0 white space below ' ', bit 1 ' ', bit 2 '+', bit 3 '-',
  // bit 4 a digit; 0 for any other byte (a byte from 0x80 looks up 0).
  __attribute__((target("avx2"))) static masks classify(const char* p, constants) {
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
  __attribute__((target("avx2"))) static __m256i higher_base(__m256i xs) {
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
  // (n a multiple of 8, the arrays aligned to 32 bytes).
  __attribute__((target("avx2"))) static std::int64_t decide(const std::int32_t* x, const std::int32_t* lead, int n,
                                                             std::int64_t& sum) {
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
      nonpowers = _mm256_sub_epi32(nonpowers, nonpower);
      low = _mm256_add_epi32(low, _mm256_and_si256(bases, _mm256_set1_epi32(0xFFFF)));
      high = _mm256_add_epi32(high, _mm256_srai_epi32(bases, 16));
    }
    return sse2::add_up(halves(low), halves(high), halves(nonpowers), sum);
  }
  __attribute__((target("avx2"))) static __m128i halves(__m256i v) {
    return _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  }

  // pmaddubsw makes the pairs in one step.
  __attribute__((target("avx2"))) static std::uint64_t digits(const char* end, std::size_t length) {
    const __m128i pairs = _mm_maddubs_epi16(last_digits(end, length), _mm_set1_epi16(10 + (1 << 8)));
    return join_groups(_mm_madd_epi16(pairs, _mm_set1_epi32(100 + (1 << 16))));
  }
};

}  // namespace rootsum::simd
