// The fast scanner of rootsum's values, with the same result as scan_scalar.
//
// Stage 1 classifies 64 bytes at a time into bit masks (SSE2 in any x86-64
// build; AVX2, chosen at run time, where the processor has it): white space,
// signs, and bytes that can be in no integer token. Token starts and ends
// are the edges of the white-space mask. Stage 2 takes the tokens in order:
// a token is bad when it holds the first stray byte (or a sign after its
// start), so every byte is checked in the masks and none again; its digits,
// up to ten, are converted eight at a time by SWAR from a word that ends at
// the token's end, the bytes before the token shifted out; a longer token
// (leading zeros) goes to the strict parser. power_root then decides the
// value with one hash probe and one square root.
//
// Cost: O(bytes), about a quarter of the instructions of scan_scalar on
// mixed values; no memory. Status: compared with scan_scalar on random and
// crafted texts at every block offset, with either instruction set, and
// through the program against the pow-based model.

#include <immintrin.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "numtools/parse.hpp"
#include "rootsum.hpp"
#include "scan.hpp"
#include "token_reader.hpp"

namespace rootsum {

namespace {

struct masks {
  std::uint64_t space, sign, stray;  // stray: neither white space, a digit nor a sign
};

// For 16 bytes: bit i set when byte i is white space, a sign, a digit.
struct lanes16 {
  int space, sign, digit;
};

lanes16 classify16(__m128i c) {
  const __m128i ws = _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(' ')),
                                  _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('\t' - 1)),
                                                _mm_cmplt_epi8(c, _mm_set1_epi8('\r' + 1))));
  const __m128i sign = _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('+')), _mm_cmpeq_epi8(c, _mm_set1_epi8('-')));
  const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(c, _mm_set1_epi8('9' + 1)));
  return {_mm_movemask_epi8(ws), _mm_movemask_epi8(sign), _mm_movemask_epi8(digit)};
}

masks classify_sse2(const char* p) {
  masks m{0, 0, 0};
  std::uint64_t digit = 0;
  for (int i = 0; i < 4; ++i) {
    const lanes16 l = classify16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)));
    m.space |= std::uint64_t{static_cast<std::uint16_t>(l.space)} << (16 * i);
    m.sign |= std::uint64_t{static_cast<std::uint16_t>(l.sign)} << (16 * i);
    digit |= std::uint64_t{static_cast<std::uint16_t>(l.digit)} << (16 * i);
  }
  m.stray = ~(m.space | m.sign | digit);
  return m;
}

__attribute__((target("avx2"))) masks classify_avx2(const char* p) {
  masks m{0, 0, 0};
  std::uint64_t digit = 0;
  for (int i = 0; i < 2; ++i) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
    const __m256i ws = _mm256_or_si256(_mm256_cmpeq_epi8(c, _mm256_set1_epi8(' ')),
                                       _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8('\t' - 1)),
                                                        _mm256_cmpgt_epi8(_mm256_set1_epi8('\r' + 1), c)));
    const __m256i sign = _mm256_or_si256(_mm256_cmpeq_epi8(c, _mm256_set1_epi8('+')),
                                         _mm256_cmpeq_epi8(c, _mm256_set1_epi8('-')));
    const __m256i dig = _mm256_and_si256(_mm256_cmpgt_epi8(c, _mm256_set1_epi8('0' - 1)),
                                         _mm256_cmpgt_epi8(_mm256_set1_epi8('9' + 1), c));
    m.space |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(ws))} << (32 * i);
    m.sign |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(sign))} << (32 * i);
    digit |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(dig))} << (32 * i);
  }
  m.stray = ~(m.space | m.sign | digit);
  return m;
}

using classifier = masks (*)(const char*);

classifier chosen() {
  const char* force = std::getenv("NUMTOOLS_SCAN");
  if (force != nullptr && std::string_view(force) == "sse2") return classify_sse2;
  return __builtin_cpu_supports("avx2") ? classify_avx2 : classify_sse2;
}

const classifier classify = chosen();

// The value of eight ASCII digits, the first in the lowest byte, after '0'
// is taken from each: pairs, then fours, then the eight.
std::uint32_t eight_digit_value(std::uint64_t w) {
  w = (w * 10) + (w >> 8);
  w = (((w & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
       (((w >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >> 32;
  return static_cast<std::uint32_t>(w);
}

// The last `count` (1 to 8) digits that end just before `end`: one word
// ending there holds them in its high bytes, and its low bytes, which lie
// before them, become '0's (leading zeros), so that taking '0' from every
// byte borrows nothing.
std::uint32_t digits_before(const char* end, int count) {
  std::uint64_t w;
  std::memcpy(&w, end - 8, 8);
  const std::uint64_t before = (std::uint64_t{1} << (8 * (8 - count))) - 1;  // count >= 1
  w = (w & ~before) | (0x3030303030303030ULL & before);
  return eight_digit_value(w - 0x3030303030303030ULL);
}

// The token [s, e), all of whose bytes are digits but for a sign at s: its
// value, or false when it is no signed 32-bit integer.
bool token_value(const char* s, const char* e, std::int32_t& value) {
  const bool negative = *s == '-';
  const char* digits = s + (*s == '-' || *s == '+');
  const auto count = static_cast<int>(e - digits);
  if (count == 0 || count > 10) {  // a bare sign, or leading zeros: the strict parser decides
    if (static_cast<std::size_t>(e - s) > numtools::token_reader::max_token) return false;
    return numtools::parse_integer(std::string_view(s, static_cast<std::size_t>(e - s)), value) ==
           numtools::parse_status::ok;
  }
  std::uint64_t magnitude = count <= 8 ? digits_before(e, count)
                                       : std::uint64_t{digits_before(e - 8, count - 8)} * 100000000 + digits_before(e, 8);
  if (magnitude > (negative ? 2147483648ULL : 2147483647ULL)) return false;
  value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude));
  return true;
}

}  // namespace

const char* scan_fast_isa() { return classify == classify_avx2 ? "avx2" : "sse2"; }

scan_stop scan_fast(std::string_view text, std::int64_t limit, tally& t, isa use) {
  const classifier classify_block = use == isa::sse2 ? classify_sse2 : classify;
  const char* const base = text.data();
  const std::size_t size = text.size();
  std::size_t token_start = 0;      // of the token under way, when in_token
  bool in_token = false;            // the byte before this block is in a token
  std::size_t first_stray = size;   // the first byte that makes its token bad
  if (t.values >= limit) return {0, false};
  for (std::size_t block = 0; block < size; block += 64) {
    masks m = classify_block(base + block);
    if (size - block < 64) m.space |= ~std::uint64_t{0} << (size - block);  // past the end: white space
    const std::uint64_t word = ~m.space;
    const std::uint64_t before = (word << 1) | (in_token ? 1 : 0);  // bit i: byte i - 1 is in a token
    const std::uint64_t starts = word & ~before, ends = m.space & before;
    // A sign is good only where a token starts.
    const std::uint64_t bad = (m.stray | (m.sign & ~starts)) & word;
    if (bad != 0 && first_stray == size) first_stray = block + static_cast<std::size_t>(std::countr_zero(bad));
    for (std::uint64_t events = starts | ends; events != 0; events &= events - 1) {
      const auto at = block + static_cast<std::size_t>(std::countr_zero(events));
      if (starts & (events & -events)) {
        token_start = at;
        continue;
      }
      std::int32_t value = 0;
      if ((first_stray >= token_start && first_stray < at) || !token_value(base + token_start, base + at, value)) {
        return {token_start, true};
      }
      t.sum += power_root(value, t.nonpowers);
      if (++t.values == limit) return {at, false};
    }
    in_token = (word >> 63) != 0;
  }
  if (in_token) {  // the text ends in a token: at the end of the input
    std::int32_t value = 0;
    if ((first_stray >= token_start && first_stray < size) || !token_value(base + token_start, base + size, value)) {
      return {token_start, true};
    }
    t.sum += power_root(value, t.nonpowers);
    ++t.values;
  }
  return {size, false};
}

}  // namespace rootsum
