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
// and no branch on their number. A longer token goes to the strict parser,
// and so does a one-byte token in a block that holds a bare sign (the
// digits would read the sign as 0). The values of four blocks are then
// decided together in vector registers: the table of higher powers
// (powers.hpp) read with gathers (AVX2) or one slot at a time (SSE2), and
// four or eight square tests at once.
//
// Cost: O(bytes); on mixed values (bench/rootsum.sh) about 59 instructions a
// value with AVX2 and 93 with SSE2 (callgrind); no memory beyond a 512-byte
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

constexpr int batch_room = 4 * 32;  // four blocks of at most 32 tokens

struct masks {
  std::uint64_t space, sign, digit;
};

// digit_floor[n]: '0' in the last n of 16 bytes, 0xFF in the others. A
// token of 17 to 63 bytes (one that lies in a block) takes the last row:
// its first byte keeps 10 more than its digit, so that the first pair of
// digits is 100 to 199 and the value, at least 10^16, is out of range,
// which sends the token to the strict parser without a test of its length.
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
  // Adds the bases of x[0, n) to `sum` (n a multiple of 4, x aligned to
  // 16 bytes) and returns how many of them are no powers.
  static std::int64_t decide(const std::int32_t* x, int n, std::int64_t& sum) {
    __m128i sums = _mm_setzero_si128(), nonpowers = _mm_setzero_si128();
    for (int i = 0; i < n; i += 4) {
      const __m128i xs = _mm_load_si128(reinterpret_cast<const __m128i*>(x + i));
      const __m128i b = _mm_or_si128(higher_base(xs, 0), higher_base(xs, 1));
      const __m128i r = nearest_root(_mm_and_si128(xs, _mm_cmpgt_epi32(xs, _mm_set1_epi32(-1))));  // of max(x, 0)
      // 46,341^2 wraps past 2^31, but only values near 2^31 round to 46,341,
      // and none of them is the wrapped square.
      const __m128i square = _mm_cmpeq_epi32(mullo(r, r), xs);
      const __m128i other = _mm_cmpeq_epi32(b, _mm_setzero_si128());  // no higher power
      const __m128i root = _mm_or_si128(b, _mm_and_si128(other, r));
      const __m128i nonpower = _mm_andnot_si128(square, other);
      const __m128i bases = _mm_or_si128(_mm_and_si128(nonpower, xs), _mm_andnot_si128(nonpower, root));
      nonpowers = _mm_sub_epi32(nonpowers, nonpower);
      const __m128i signs = _mm_cmpgt_epi32(_mm_setzero_si128(), bases);
      sums = _mm_add_epi64(sums, _mm_add_epi64(_mm_unpacklo_epi32(bases, signs), _mm_unpackhi_epi32(bases, signs)));
    }
    alignas(16) std::int64_t s[2];
    alignas(16) std::int32_t c[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(s), sums);
    _mm_store_si128(reinterpret_cast<__m128i*>(c), nonpowers);
    sum += s[0] + s[1];
    return std::int64_t{c[0]} + c[1] + c[2] + c[3];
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
  // (n a multiple of 8).
  __attribute__((target("avx2"))) static std::int64_t decide(const std::int32_t* x, int n, std::int64_t& sum) {
    __m256i sums = _mm256_setzero_si256(), nonpowers = _mm256_setzero_si256();
    for (int i = 0; i < n; i += 8) {
      const __m256i xs = _mm256_load_si256(reinterpret_cast<const __m256i*>(x + i));
      const __m256i b = _mm256_or_si256(higher_base(xs, 0), higher_base(xs, 1));
      const __m256i r = _mm256_cvttps_epi32(_mm256_add_ps(  // as nearest_root
          _mm256_sqrt_ps(_mm256_cvtepi32_ps(_mm256_max_epi32(xs, _mm256_setzero_si256()))), _mm256_set1_ps(0.5f)));
      const __m256i square = _mm256_cmpeq_epi32(_mm256_mullo_epi32(r, r), xs);  // (as in sse2::decide)
      const __m256i other = _mm256_cmpeq_epi32(b, _mm256_setzero_si256());
      const __m256i root = _mm256_or_si256(b, _mm256_and_si256(other, r));
      const __m256i nonpower = _mm256_andnot_si256(square, other);
      const __m256i bases = _mm256_blendv_epi8(root, xs, nonpower);
      nonpowers = _mm256_sub_epi32(nonpowers, nonpower);
      sums = _mm256_add_epi64(sums, _mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(bases)),
                                                     _mm256_cvtepi32_epi64(_mm256_extracti128_si256(bases, 1))));
    }
    alignas(32) std::int64_t s[4];
    alignas(32) std::int32_t c[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(s), sums);
    _mm256_store_si256(reinterpret_cast<__m256i*>(c), nonpowers);
    sum += s[0] + s[1] + s[2] + s[3];
    std::int64_t count = 0;
    for (const std::int32_t k : c) count += k;
    return count;
  }

  // pmaddubsw makes the pairs in one step.
  __attribute__((target("avx2"))) static std::uint64_t digits(const char* end, std::size_t length) {
    const __m128i pairs = _mm_maddubs_epi16(last_digits(end, length), _mm_set1_epi16(10 + (1 << 8)));
    return join_groups(_mm_madd_epi16(pairs, _mm_set1_epi32(100 + (1 << 16))));
  }
};

// The index of the lowest and of the highest set bit of a nonzero word.
inline unsigned bit_index(std::uint64_t w) { return static_cast<unsigned>(__builtin_ctzll(w)); }
inline unsigned highest_bit(std::uint64_t w) { return 63 - static_cast<unsigned>(__builtin_clzll(w)); }

// What token_value gives for a token that is no signed 32-bit integer.
constexpr std::int64_t not_a_value = INT64_MIN;

// The strict parser's verdict on a token the fast path does not convert.
[[gnu::noinline, gnu::cold]] std::int64_t odd_token_value(const char* s, const char* e) {
  std::int32_t value = 0;
  return token_integer(std::string_view(s, static_cast<std::size_t>(e - s)), value) ? value : not_a_value;
}

// The token [s, e), all of whose bytes are digits but for a sign at s: its
// value, or not_a_value. Any token of more than 16 bytes goes to the strict
// parser. Checked: so does a token of one byte (it may be a bare sign, which
// the digits would read as 0), and the token may have any length.
// Unchecked: a token that lies in its block (1 to 63 bytes) and is no bare
// sign, with no test of its length on the common path.
template <class Isa, bool Checked>
inline std::int64_t token_value(const char* s, const char* e) {
  const auto length = static_cast<std::size_t>(e - s);
  if (Checked && length - 2 >= 15) [[unlikely]] {
    return odd_token_value(s, e);
  }
  const std::int64_t negative = -static_cast<std::int64_t>(*s == '-');
  const auto magnitude = static_cast<std::int64_t>(Isa::digits(e, length));  // below 2 * 10^16
  const std::int64_t value = (magnitude ^ negative) - negative;
  if (value != static_cast<std::int32_t>(value)) [[unlikely]] {
    return !Checked && length > 16 ? odd_token_value(s, e) : not_a_value;
  }
  return value;
}

// The values of a few blocks, decided together once they are all read: the
// chain from a token's bytes to its base is long (the digits, the table, a
// square root), and the processor overlaps many values when their chains
// are in one short loop, few when each sits behind a token's parsing; and
// the square tests run in vector registers.
template <class Isa>
inline void decide(std::int32_t* values, int size, tally& t) {
  int n = size;
  while (n % 8 != 0) values[n++] = 0;  // 0 is its own base, and a power
  t.nonpowers += static_cast<std::int32_t>(Isa::decide(values, n, t.sum));
  t.values += size;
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
  alignas(32) std::int32_t values[batch_room];
  int taken = 0;  // values in the batch
  scan_stop stop{size, false};
  constexpr std::true_type checked_;
  constexpr std::false_type unchecked;
  // Takes the token [s, e) into the batch, or says it is bad. Checked: it
  // may hold the first bad byte, or be the last one to take.
  const auto take = [&](auto checked, const char* s, const char* e) {
    const std::int64_t v = token_value<Isa, decltype(checked)::value>(s, e);
    values[taken] = static_cast<std::int32_t>(v);
    if (v == not_a_value || (checked && static_cast<std::size_t>(e - base) > first_bad)) [[unlikely]] {
      stop = {static_cast<std::size_t>(s - base), true};
      return false;
    }
    ++taken;
    if (checked && --left == 0) {
      stop = {static_cast<std::size_t>(e - base), false};
      return false;
    }
    return true;
  };
  // The tokens that end in a block, but for one under way: the k-th end
  // closes the token of the k-th start.
  const auto take_block = [&](auto checked, const char* at, std::uint64_t starts, std::uint64_t ends) {
    for (; ends != 0; ends &= ends - 1, starts &= starts - 1) {
      if (!take(checked, at + bit_index(starts), at + bit_index(ends))) return false;
    }
    return true;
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
    // A block holds at most 32 tokens; a bare sign (a one-byte token) takes
    // the checked path too.
    const bool checked = first_bad != SIZE_MAX || left <= 32 || (m.sign & starts & (ends >> 1)) != 0;
    if (carry != 0 && ends != 0) {  // the first end closes the token under way
      if (!take(checked_, base + pending, base + block + bit_index(ends))) goto done;
      ends &= ends - 1;
    }
    const int taken_before = taken;
    if (checked ? !take_block(checked_, base + block, starts, ends) : !take_block(unchecked, base + block, starts, ends)) {
      goto done;
    }
    if (!checked) left -= taken - taken_before;  // (not popcount: a library call without POPCNT)
    // A token under way at the block's end starts at its last start; with
    // none, it began before the block.
    carry = word >> 63;
    if (carry != 0 && starts != 0) pending = block + highest_bit(starts);
    if (taken > batch_room - 32) {  // no room for another block
      decide<Isa>(values, taken, t);
      taken = 0;
    }
  }
  if (carry != 0) take(checked_, base + pending, base + size);  // the text ends in a token
done:
  decide<Isa>(values, taken, t);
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
