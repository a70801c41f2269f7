// Decimal lines eight values at a time in AVX-512 registers, at the avx512
// level (isa.hpp; the functions carry its target attributes): eight values
// below 10^16 are split at 10^8 in double precision, corrected by one; both
// halves are cut into digits by multiplications in 16-, 32- and 64-bit lanes;
// and the lines' significant digits and newlines are packed by one byte
// compression for four lines (all eight values below 10^15) or two. A group
// with a value of 10^16 or more, and the last values of fewer than eight, go
// through write_lines_scalar. Each compression stores 64 bytes, of which the
// lines are the first: for eight lines that reaches at most 166 bytes past
// the group's first, within the room of 25 a line that write_lines asks for.
// Cost: about 95 instructions for eight values below 10^15, against about 35
// a value on the scalar path; in a loop over the listing's values at ranks
// 20,000,001 to 23,000,000 of 10^18, 1.6 to 1.9 ns a value against 3.0. No
// memory beyond the output. Checked against write_lines_scalar on every digit
// count and its boundaries, values each side of multiples of 10^8 above 2^53,
// runs of nearby values and random ones, in batches of every length up to 40
// (tests/common_test.cpp), and once on 2.2 * 10^8 values: every m * 10^8 - 1
// and m * 10^8 up to 10^16 and random ones.

#include <cstddef>
#include <cstdint>
#include <span>

#include "decimal.hpp"
#include "intrinsics.hpp"

namespace numtools::detail {

namespace {

// A vector constant that the compiler must keep in a register as it is: it
// would otherwise turn multiplications by 10 and 100 into shifts and adds
// (six instructions for one), and broadcast the constants anew in every
// iteration.
NUMTOOLS_TARGET_AVX512 __m512i held(__m512i c) {
  asm("" : "+v"(c));
  return c;
}

struct constants {
  NUMTOOLS_TARGET_AVX512 constants() {
    e4 = held(_mm512_set1_epi64(10000));
    by_e4 = held(_mm512_set1_epi64(0xd1b71759));
    e2 = held(_mm512_set1_epi16(100));
    by_e2 = held(_mm512_set1_epi16(5243));
    ten = held(_mm512_set1_epi16(10));
    by_ten = held(_mm512_set1_epi16(6554));
    zeros = held(_mm512_set1_epi8('0'));
    e8 = held(_mm512_set1_epi64(100000000));
    e16 = held(_mm512_set1_epi64(10000000000000000));
    by_e8 = _mm512_set1_pd(1e-8);
    one = held(_mm512_set1_epi64(1));
    fifteen = held(_mm512_set1_epi64(15));
    sixteen = held(_mm512_set1_epi64(16));
    sixty_four = held(_mm512_set1_epi64(64));
    log10_2 = held(_mm512_set1_epi64(1233));
    low_powers = held(_mm512_set_epi64(10000000, 1000000, 100000, 10000, 1000, 100, 10, 1));
    high_powers = held(_mm512_set_epi64(1000000000000000, 100000000000000, 10000000000000, 1000000000000, 100000000000,
                                        10000000000, 1000000000, 100000000));
    newline = held(_mm512_set1_epi64('\n'));
    newlines = held(_mm512_set1_epi8('\n'));
    e15 = held(_mm512_set1_epi64(1000000000000000));
    alignas(64) char digit_from[2][64], skip_from[2][64], at[64];
    for (int q = 0; q < 2; ++q) {
      for (int r = 0; r < 4; ++r) {
        const int value = 4 * q + r;
        for (int t = 0; t < 16; ++t) {
          // The last seven digits of the high half (its first is 0 below
          // 10^15), then the eight of the low half; the newline goes last.
          digit_from[q][16 * r + t] = static_cast<char>(t < 7 ? 8 * value + 1 + t : 64 + 8 * value + t - 7);
          skip_from[q][16 * r + t] = static_cast<char>(8 * value);
          at[16 * r + t] = static_cast<char>(t);
        }
      }
      quad_digits[q] = held(_mm512_load_si512(digit_from[q]));
      quad_skips[q] = held(_mm512_load_si512(skip_from[q]));
    }
    quad_place = held(_mm512_load_si512(at));
    // Byte lanes 0 to 31 of a pair's register: the first value's record, 32
    // to 63 the second's; each record its sixteen digits, then the newline.
    place = held(_mm512_set_epi8(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10,
                                 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
                                 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
  }
  __m512i e4, by_e4;
  __m512i e2, by_e2;
  __m512i ten, by_ten;
  __m512i zeros;
  __m512i e8, e16;
  __m512d by_e8;
  __m512i one, fifteen;
  __m512i sixteen, sixty_four;
  __m512i log10_2;  // 2^12 log10(2), rounded up
  __m512i low_powers, high_powers;
  __m512i newline, newlines, e15;
  // Four lines of at most fifteen digits a register: where each byte comes
  // from in the two halves' digits, and in the values' skips; each byte's
  // place in its line.
  __m512i quad_digits[2], quad_skips[2], quad_place;
  __m512i place;
};

// The eight ASCII digits of each 64-bit lane's x < 10^8, zero-padded, the
// first in the lowest byte: x = a * 10^4 + b into the 32-bit halves, each
// of those c = d * 100 + e into 16-bit quarters, each of those f = g * 10 +
// h into bytes. The quotients are multiplications by reciprocals, exact
// below 10^8, 43,699 and 16,389.
NUMTOOLS_TARGET_AVX512 __m512i eight_ascii(__m512i x, const constants& k) {
  const __m512i a = _mm512_srli_epi64(_mm512_mul_epu32(x, k.by_e4), 45);
  const __m512i b = _mm512_sub_epi64(x, _mm512_mul_epu32(a, k.e4));
  const __m512i ab = _mm512_or_si512(a, _mm512_slli_epi64(b, 32));
  const __m512i d = _mm512_srli_epi16(_mm512_mulhi_epu16(ab, k.by_e2), 3);
  const __m512i e = _mm512_sub_epi16(ab, _mm512_mullo_epi16(d, k.e2));
  const __m512i de = _mm512_or_si512(d, _mm512_slli_epi32(e, 16));
  const __m512i g = _mm512_mulhi_epu16(de, k.by_ten);
  const __m512i h = _mm512_sub_epi16(de, _mm512_mullo_epi16(g, k.ten));
  return _mm512_add_epi8(_mm512_or_si512(g, _mm512_slli_epi16(h, 8)), k.zeros);
}

// The number of decimal digits of each lane's x < 10^16 (1 for 0), as
// decimal_digits: a guess from the bit length, one more where x reaches the
// next power of ten.
NUMTOOLS_TARGET_AVX512 __m512i digit_counts(__m512i x, const constants& k) {
  const __m512i bits = _mm512_sub_epi64(k.sixty_four, _mm512_lzcnt_epi64(_mm512_or_si512(x, k.one)));
  // floor(bits * log10(2)), at most 16, which only x of 54 bits reaches;
  // those reach 10^15, so 15 with one more counts them right.
  const __m512i guess = _mm512_min_epu64(_mm512_srli_epi64(_mm512_mullo_epi32(bits, k.log10_2), 12), k.fifteen);
  const __m512i power = _mm512_permutex2var_epi64(k.low_powers, guess, k.high_powers);
  const __mmask8 reached = _mm512_cmpge_epu64_mask(x, power);
  return _mm512_max_epu64(_mm512_mask_add_epi64(guess, reached, guess, k.one), k.one);
}

}  // namespace

NUMTOOLS_TARGET_AVX512 char* write_lines_avx512(char* out, std::span<const std::int64_t> values,
                                                leading_digits& last) noexcept {
  const std::int64_t* const v = values.data();
  const std::size_t n = values.size();
  const constants k;
  constexpr __mmask64 record_bytes = 0x0001ffff0001ffff;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m512i x = _mm512_loadu_si512(v + i);
    // (A negative value, which the caller never gives, is taken as unsigned.)
    if (_mm512_cmpge_epu64_mask(x, k.e16) != 0) {
      out = write_lines_scalar(out, values.subspan(i, 8), last);
      continue;
    }
    // x / 10^8 from the double nearest x, or one more: the estimate is never
    // low, since the double of 1e-8 is above 10^-8 and a double below x
    // (x of 2^53 or more, odd) is x - 1, whose quotient is the same unless x
    // is a multiple of 10^8, which is exact in double; it is high by one for
    // x = m 10^8 - 1 whose double is rounded up to m 10^8.
    __m512i high = _mm512_cvttpd_epi64(_mm512_mul_pd(_mm512_cvtepi64_pd(x), k.by_e8));
    __m512i low = _mm512_sub_epi64(x, _mm512_mullo_epi64(high, k.e8));
    const __mmask8 over = _mm512_cmplt_epi64_mask(low, _mm512_setzero_si512());
    high = _mm512_mask_sub_epi64(high, over, high, k.one);
    low = _mm512_mask_add_epi64(low, over, low, k.e8);
    const __m512i high_digits = eight_ascii(high, k), low_digits = eight_ascii(low, k);
    const __m512i digits = digit_counts(x, k);
    if (_mm512_cmpge_epu64_mask(x, k.e15) == 0) {
      // Below 10^15 four lines fit a register; a line's first byte to keep
      // is 15 less its digit count.
      const __m512i skip = _mm512_sub_epi64(k.fifteen, digits);
      for (int quad = 0; quad < 2; ++quad) {
        const __m512i lines = _mm512_mask_blend_epi8(
            0x8000800080008000, _mm512_permutex2var_epi8(high_digits, k.quad_digits[quad], low_digits), k.newlines);
        const __mmask64 keep = _mm512_cmpge_epu8_mask(k.quad_place, _mm512_permutexvar_epi8(k.quad_skips[quad], skip));
        _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, lines));
        out += __builtin_popcountll(keep);
      }
      continue;
    }
    // Two lines of sixteen digits a register, each line's first byte to keep
    // 16 less its digit count.
    const __m512i skip = _mm512_sub_epi64(k.sixteen, digits);
    for (int pair = 0; pair < 4; ++pair) {
      const auto p = static_cast<long long>(2 * pair);
      const __m512i record = _mm512_mask_blend_epi64(
          0xcc,
          _mm512_permutex2var_epi64(high_digits, _mm512_set_epi64(0, 0, 9 + p, 1 + p, 0, 0, 8 + p, p), low_digits),
          k.newline);
      // Byte lanes 0 to 31 take the first value's skip, 32 to 63 the second's.
      constexpr long long each_byte = 0x0101010101010101;
      const long long first = each_byte * 8 * p, second = each_byte * 8 * (p + 1);
      const __m512i skips =
          _mm512_permutexvar_epi8(_mm512_set_epi64(second, second, second, second, first, first, first, first), skip);
      const __mmask64 keep = _mm512_mask_cmpge_epu8_mask(record_bytes, k.place, skips);
      _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(keep, record));
      out += __builtin_popcountll(keep);
    }
  }
  return write_lines_scalar(out, values.subspan(i), last);
}

}  // namespace numtools::detail
