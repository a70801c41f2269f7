// The fast scanner of rootsum's values, with the same result as scan_scalar.
//
// Each block of 64 bytes is classified at once into bit masks of white
// space, signs and digits, any other byte being stray (SSE2 compares in any
// x86-64 build; with AVX2, chosen at run time where the processor has it
// and BMI, two nibble-table lookups). Token starts and ends are the edges of
// the white-space mask, and the k-th end in a block closes the token of its
// k-th start (or of the one carried from an earlier block). Every byte is
// checked in the masks and none again: a token is bad when it holds the
// first stray byte or a sign after its start. A token of up to 16 bytes
// is converted from the 16 bytes that end at its end: a saturating
// subtraction clears the bytes before its digits and its sign, and
// multiply-adds make pairs, fours and eights, with no loop over the digits
// and no branch on their number. In a block with no stray byte or bare sign
// the tokens are taken with no test each: their magnitudes are or'ed, and
// only a block where one reaches 2^31 (a value out of range, -2^31, or a
// token of more than 16 bytes) is taken again token by token, with the
// strict parser for the long ones. The values of four blocks are then
// decided together in vector registers: their signs applied, the table of
// higher powers (powers.hpp) read with gathers (AVX2) or one slot at a time
// (SSE2), and four or eight square tests at once.
//
// Cost: O(bytes); on mixed values (bench/rootsum.sh) about 50 instructions a
// value with AVX2 and 81 with SSE2 (callgrind); no memory beyond a 1 KiB
// batch and small tables. Status: compared with scan_scalar on random and
// crafted texts at every block offset and on every square and higher power
// below 2^31 and their neighbours, with either instruction set, by a fuzz
// target, and through the program against the pow-based model.

#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <type_traits>

#include "powers.hpp"
#include "scan.hpp"

namespace rootsum {

namespace {

struct masks {
  std::uint64_t space, sign, digit;
};

// digit_floor[n]: '0' in the last n of 16 bytes, 0xFF in the others. A
// token of 17 to 63 bytes (one that lies in a block) takes the last row:
// its first byte keeps 10 more than its digit, so that the first pair of
// digits is 100 to 199 and the magnitude at least 10^16, which sends its
// block to the checked path, and the token to the strict parser, without a
// test of its length.
constexpr std::size_t longest_in_block = 63;
alignas(16) constexpr std::array<std::array<std::uint8_t, 16>, longest_in_block + 1> digit_floor = [] {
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
  // Bytes from lo to lo + span, by one unsigned comparison: subtracting lo
  // wraps the others past span, and a saturating subtraction of span leaves
  // zero just for those in the range.
  static __m128i in_range(__m128i c, char lo, char span) {
    return _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(c, _mm_set1_epi8(lo)), _mm_set1_epi8(span)), _mm_setzero_si128());
  }

  static masks classify(const char* p) {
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
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)), _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
  }
  // As power_table::higher_base on one table, four values at once; the four
  // slots are read one by one (the slot numbers fit in 16 bits).
  static __m128i higher_base(__m128i xs, std::size_t table) {
    const __m128i h = mullo(xs, _mm_set1_epi32(static_cast<int>(power_table::factors[table])));
    const __m128i slot = _mm_srli_epi32(h, power_table::check_bits);
    const auto& words = higher_powers.words[table];
    const auto word = [&](int at) { return _mm_cvtsi32_si128(static_cast<int>(words[static_cast<std::size_t>(at)])); };
    const __m128i all = _mm_unpacklo_epi64(_mm_unpacklo_epi32(word(_mm_extract_epi16(slot, 0)), word(_mm_extract_epi16(slot, 2))),
                                           _mm_unpacklo_epi32(word(_mm_extract_epi16(slot, 4)), word(_mm_extract_epi16(slot, 6))));
    const __m128i probed = _mm_xor_si128(all, _mm_slli_epi32(h, power_table::base_bits));
    return _mm_and_si128(probed, _mm_cmpeq_epi32(_mm_srli_epi32(probed, power_table::base_bits), _mm_setzero_si128()));
  }
  // r * r for r below 2^16 in each lane, to 32 bits: the low and the high
  // halves of the product of the lanes' low 16 bits (their high 16 are 0).
  static __m128i square_of(__m128i r) {
    return _mm_or_si128(_mm_mullo_epi16(r, r), _mm_slli_epi32(_mm_mulhi_epu16(r, r), 16));
  }
  // Adds the bases of the values of x[0, n) to `sum` and returns how many
  // of them are no powers: x[i] is the value, or its magnitude where
  // lead[i] is '-' (n a multiple of 4, at most batch::room; both arrays
  // aligned to 16 bytes).
  static std::int64_t decide(const std::int32_t* x, const std::int32_t* lead, int n, std::int64_t& sum) {
    __m128i low = _mm_setzero_si128(), high = _mm_setzero_si128(), nonpowers = _mm_setzero_si128();
    for (int i = 0; i < n; i += 4) {
      const __m128i minus = _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(lead + i)), _mm_set1_epi32('-'));
      const __m128i xs = _mm_sub_epi32(_mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(x + i)), minus), minus);
      const __m128i b = _mm_or_si128(higher_base(xs, 0), higher_base(xs, 1));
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
      // lane adds at most batch::room / 4 of each.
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
  // Each byte's class by two table lookups, one by each half of the byte,
  // and'ed: bit 0 white space below ' ', bit 1 ' ', bit 2 '+', bit 3 '-',
  // bit 4 a digit; 0 for any other byte (a byte from 0x80 looks up 0).
  __attribute__((target("avx2"))) static masks classify(const char* p) {
    const __m256i by_high = _mm256_setr_epi8(1, 0, 2 | 4 | 8, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                             1, 0, 2 | 4 | 8, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i by_low = _mm256_setr_epi8(2 | 16, 16, 16, 16, 16, 16, 16, 16, 16, 1 | 16, 1, 1 | 4, 1, 1 | 8, 0, 0,  //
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

  // As power_table::higher_base on one table, eight values at once: the
  // base where the probe sets no check bit, else 0. min(probed, 2^11) keeps
  // a base and turns any other value into 2^11, which the mask clears.
  __attribute__((target("avx2"))) static __m256i higher_base(__m256i xs, std::size_t table) {
    const __m256i h = _mm256_mullo_epi32(xs, _mm256_set1_epi32(static_cast<int>(power_table::factors[table])));
    const auto* words = reinterpret_cast<const int*>(higher_powers.words[table].data());
    const __m256i word = _mm256_i32gather_epi32(words, _mm256_srli_epi32(h, power_table::check_bits), 4);
    const __m256i probed = _mm256_xor_si256(word, _mm256_slli_epi32(h, power_table::base_bits));
    constexpr int no_base = 1 << power_table::base_bits;
    return _mm256_and_si256(_mm256_min_epu32(probed, _mm256_set1_epi32(no_base)), _mm256_set1_epi32(no_base - 1));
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
      const __m256i b = _mm256_or_si256(higher_base(xs, 0), higher_base(xs, 1));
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

// The index of the lowest and of the highest set bit of a nonzero word.
// bit_index is tzcnt written out (a processor without it runs it as bsf,
// the same on a nonzero word): around __builtin_ctzll both compilers add a
// sign extension and a zeroing of the result, four instructions a token.
inline std::size_t bit_index(std::uint64_t w) {
  std::size_t i;
  asm("tzcnt %1, %0" : "=r"(i) : "r"(w) : "cc");
  return i;
}
inline unsigned highest_bit(std::uint64_t w) { return 63 - static_cast<unsigned>(__builtin_clzll(w)); }

// What token_value gives for a token that is no signed 32-bit integer.
constexpr std::int64_t not_a_value = INT64_MIN;

// The strict parser's verdict on a token the fast path does not convert.
[[gnu::noinline, gnu::cold]] std::int64_t odd_token_value(const char* s, const char* e) {
  std::int32_t value = 0;
  return token_integer(std::string_view(s, static_cast<std::size_t>(e - s)), value) ? value : not_a_value;
}

// The token [s, e), all of whose bytes are digits but for a sign at s, and
// of any length: its value, or not_a_value. A token of one byte goes to the
// strict parser (it may be a bare sign, which the digits would read as 0),
// and so does one of more than 16 bytes.
template <class Isa>
inline std::int64_t token_value(const char* s, const char* e) {
  const auto length = static_cast<std::size_t>(e - s);
  if (length - 2 >= 15) [[unlikely]] {
    return odd_token_value(s, e);
  }
  const std::int64_t negative = -static_cast<std::int64_t>(*s == '-');
  const auto magnitude = static_cast<std::int64_t>(Isa::digits(e, length));  // below 10^16
  const std::int64_t value = (magnitude ^ negative) - negative;
  return value == static_cast<std::int32_t>(value) ? value : not_a_value;
}

// The values of a few blocks, decided together once they are all read: the
// chain from a token's bytes to its base is long (the digits, the table, a
// square root), and the processor overlaps many values when their chains
// are in one short loop, few when each sits behind a token's parsing; and
// the signs and square tests are applied in vector registers.
struct batch {
  static constexpr int room = 4 * 32;  // four blocks of at most 32 tokens
  alignas(32) std::int32_t values[room];
  alignas(32) std::int32_t lead[room];  // '-': values[i] is the magnitude of a negative value
  int size = 0;
};

template <class Isa>
inline void decide(batch& b, tally& t) {
  int n = b.size;
  for (; n % 8 != 0; ++n) b.values[n] = 0, b.lead[n] = 0;  // 0 is its own base, and a power
  t.nonpowers += static_cast<std::int32_t>(Isa::decide(b.values, b.lead, n, t.sum));
  t.values += b.size;
  b.size = 0;
}

template <class Isa>
inline scan_stop scan_with(std::string_view text, std::int64_t limit, tally& t) {
  const char* const base = text.data();
  const std::size_t size = text.size();
  if (t.values >= limit) return {0, false};
  std::size_t pending = 0;           // where a token that began before this block starts
  std::uint64_t carry = 0;           // 1 when the byte before this block is in a token
  std::size_t first_bad = SIZE_MAX;  // the first byte that makes its token bad
  std::int64_t left = limit - t.values;  // values still to take
  batch b;
  scan_stop stop{size, false};
  // Takes the token [s, e) into the batch, or says it is bad: it may hold
  // the first bad byte, or be the last one to take.
  const auto take = [&](const char* s, const char* e) {
    const std::int64_t v = token_value<Isa>(s, e);
    b.values[b.size] = static_cast<std::int32_t>(v);
    b.lead[b.size] = 0;
    if (v == not_a_value || static_cast<std::size_t>(e - base) > first_bad) [[unlikely]] {
      stop = {static_cast<std::size_t>(s - base), true};
      return false;
    }
    ++b.size;
    if (--left == 0) {
      stop = {static_cast<std::size_t>(e - base), false};
      return false;
    }
    return true;
  };
  // The tokens that end in a block, but for one under way: the k-th end
  // closes the token of the k-th start.
  const auto take_block = [&](const char* at, std::uint64_t starts, std::uint64_t ends) {
    for (; ends != 0; ends &= ends - 1, starts &= starts - 1) {
      if (!take(at + bit_index(starts), at + bit_index(ends))) return false;
    }
    return true;
  };
  // The same without a check a token: for a block with no bad byte and no
  // bare sign, and fewer tokens than are left to take. Each token gives its
  // magnitude and sign, and whether all magnitudes are below 2^31 is told
  // once for the block (their bits or'ed): false sends the block to
  // take_block. So does a token of 17 to 63 bytes, whose magnitude the
  // last row of digit_floor puts at 10^16 or more.
  const auto take_block_unchecked = [&](const char* at, std::uint64_t starts, std::uint64_t ends) {
    std::uint64_t magnitudes = 0;
    for (; ends != 0; ends &= ends - 1, starts &= starts - 1) {
      const char* const s = at + bit_index(starts);
      const char* const e = at + bit_index(ends);
      const std::uint64_t magnitude = Isa::digits(e, static_cast<std::size_t>(e - s));
      magnitudes |= magnitude;
      b.values[b.size] = static_cast<std::int32_t>(magnitude);
      b.lead[b.size] = *s;  // a digit or a sign
      ++b.size;
    }
    return magnitudes >> 31 == 0;
  };
  for (std::size_t block = 0; block < size; block += 64) {
    masks m = Isa::classify(base + block);
    if (size - block < 64) m.space |= ~std::uint64_t{0} << (size - block);  // past the end: white space
    const std::uint64_t word = ~m.space;
    const std::uint64_t before = (word << 1) | carry;  // bit i: byte i - 1 is in a token
    std::uint64_t starts = word & ~before, ends = m.space & before;
    const std::uint64_t bad = word & ~(m.digit | (m.sign & starts));  // a sign is good where a token starts
    if (bad != 0 && first_bad == SIZE_MAX) [[unlikely]] {
      first_bad = block + bit_index(bad);
    }
    if (carry != 0 && ends != 0) {  // the first end closes the token under way
      if (!take(base + pending, base + block + bit_index(ends))) goto done;
      ends &= ends - 1;
    }
    // A block holds at most 32 tokens; a bare sign (a one-byte token) takes
    // the checked path too.
    if (first_bad != SIZE_MAX || left <= 32 || (m.sign & starts & (ends >> 1)) != 0) {
      if (!take_block(base + block, starts, ends)) goto done;
    } else {
      const int size_before = b.size;
      if (take_block_unchecked(base + block, starts, ends)) {
        left -= b.size - size_before;  // (not popcount: a library call without POPCNT)
      } else {
        b.size = size_before;
        if (!take_block(base + block, starts, ends)) goto done;
      }
    }
    // A token under way at the block's end starts at its last start; with
    // none, it began before the block.
    carry = word >> 63;
    if (carry != 0 && starts != 0) pending = block + highest_bit(starts);
    if (b.size > batch::room - 32) decide<Isa>(b, t);  // no room for another block
  }
  if (carry != 0) take(base + pending, base + size);  // the text ends in a token
done:
  decide<Isa>(b, t);
  return stop;
}

[[gnu::flatten]] scan_stop scan_sse2(std::string_view text, std::int64_t limit, tally& t) {
  return scan_with<sse2>(text, limit, t);
}

[[gnu::flatten, gnu::target("avx2,bmi,bmi2,popcnt")]] scan_stop scan_avx2(std::string_view text,
                                                                                 std::int64_t limit, tally& t) {
  return scan_with<avx2>(text, limit, t);
}

using scanner = scan_stop (*)(std::string_view, std::int64_t, tally&);

scanner chosen() {
  const char* force = std::getenv("NUMTOOLS_SCAN");
  if (force != nullptr && std::string_view(force) == "sse2") return scan_sse2;
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                    __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  return avx2 ? scan_avx2 : scan_sse2;
}

const scanner best = chosen();

}  // namespace

const char* scan_fast_isa() { return best == scan_avx2 ? "avx2" : "sse2"; }

scan_stop scan_fast(std::string_view text, std::int64_t limit, tally& t, isa use) {
  return (use == isa::sse2 ? scan_sse2 : best)(text, limit, t);
}

}  // namespace rootsum
