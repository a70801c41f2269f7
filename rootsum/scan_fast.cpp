// The block scanner of rootsum's values, with the same result as
// scan_scalar: scan_fast at the levels above scalar (isa.hpp, scan.cpp).
//
// Each block of 64 bytes is classified at once into bit masks of white
// space, signs and digits, any other byte being stray, by the layer of the
// chosen level: SSE2 (scan_sse2.hpp), AVX2 with BMI2 (scan_avx2.hpp) or
// AVX-512 (scan_avx512.hpp). Token starts and ends are the edges of the
// white-space mask, and the k-th end in a block closes the token of its
// k-th start (or of the one carried from an earlier block). Every byte is checked in the masks and none again: a token is bad when it
// holds the first stray byte or a sign after its start. A token of up to 16
// bytes is converted without a loop over its digits. In a block with no
// stray byte or bare sign the tokens are taken with no test each: their
// magnitudes are or'ed, and only a block where one reaches 2^31 (a value
// out of range, -2^31, or a token of more than 16 bytes) is taken again
// token by token, with the strict parser for the long ones. The AVX-512
// layer converts all the tokens of such a block together in vector
// registers instead. The values of four blocks are then decided together
// in vector registers. decide_values runs the same decide over an array in
// memory (the library's sum_of_roots), 4,096 values at a time.
//
// Cost: O(bytes); on mixed values (bench/rootsum.sh) about 51 instructions a
// value with AVX2 and 76 with SSE2 (callgrind, which runs no AVX-512; that
// layer takes about half the time of AVX2's); no memory beyond an 8 KiB
// batch and small tables. Status: compared with scan_scalar on random and
// crafted texts at every block offset and on every square and higher power
// below 2^31 and their neighbours, at every level the machine has, by a
// fuzz target, and through the program against the pow-based model.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "scan.hpp"
#include "scan_avx2.hpp"
#include "scan_avx512.hpp"
#include "scan_sse2.hpp"

namespace rootsum {

namespace {

using simd::avx2;
using simd::avx512;
using simd::masks;
using simd::sse2;

// The index of the lowest set bit of a nonzero word.
// bit_index is tzcnt written out (a processor without it runs it as bsf,
// the same on a nonzero word): around __builtin_ctzll both compilers add a
// sign extension and a zeroing of the result, four instructions a token.
inline std::size_t bit_index(std::uint64_t w) {
  std::size_t i;
  asm("tzcnt %1, %0" : "=r"(i) : "r"(w) : "cc");
  return i;
}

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
// A batch of 32 blocks' values scans the bench file in 0.93 of the time
// that one of 4 blocks took (and 0.96 with AVX2 and SSE2): each decide has
// its loop's end, its padding and the adding up of its sums to pay for.
struct batch {
  static constexpr int room = 32 * 32;  // 32 blocks of at most 32 tokens
  alignas(32) std::int32_t values[room];
  alignas(32) std::int32_t lead[room];  // '-': values[i] is the magnitude of a negative value
  int size = 0;
  static_assert(room <= simd::most_decided);
};

// The decide of a layer on values and their leads, or, for a layer that
// converts whole blocks and so stores every value with its sign, on the
// values alone; with `store`, the bases written to `out` too.
template <class Isa, bool store = false>
inline std::int64_t layer_decide(const std::int32_t* values, const std::int32_t* lead, int n, std::int64_t& sum,
                                 std::int32_t* out = nullptr) {
  if constexpr (Isa::converts_blocks) {
    return Isa::template decide<store>(values, n, sum, out);
  } else {
    return Isa::template decide<store>(values, lead, n, sum, out);
  }
}

template <class Isa>
inline void decide(batch& b, tally& t) {
  int n = b.size;
  for (; n % Isa::lanes != 0; ++n) b.values[n] = 0, b.lead[n] = 0;  // 0 is its own base, and a power
  t.nonpowers += layer_decide<Isa>(b.values, b.lead, n, t.sum);
  t.values += b.size;
  b.size = 0;
}

// The scanner's inner loop over blocks, kept as one function past the usual
// length: its state (the token under way, the carry, the batch, the first
// bad byte) lives in locals from block to block, where the compiler keeps
// it in registers, and its steps are marked below.
template <class Isa>
inline scan_stop scan_with(std::string_view text, std::int64_t limit, tally& t) {
  const char* const base = text.data();
  const std::size_t size = text.size();
  if (t.values >= limit) return {0, false};
  std::size_t carried = 0;               // bytes before this block of a token under way
  std::uint64_t carry = 0;               // 1 when the byte before this block is in a token
  std::size_t first_bad = SIZE_MAX;      // the first byte that makes its token bad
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
  // The same without a check per token: for a block with no bad byte and no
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
  const auto k = Isa::make_constants();
  const std::size_t whole = size & ~std::size_t{63};  // the bytes of the whole blocks
  for (std::size_t block = 0; block < size; block += 64) {
    masks m = Isa::classify(base + block, k);
    if (block >= whole) m.space |= ~std::uint64_t{0} << (size - block);  // past the end: white space
    const std::uint64_t word = ~m.space;
    const std::uint64_t before = (word << 1) | carry;  // bit i: byte i - 1 is in a token
    std::uint64_t starts = word & ~before, ends = m.space & before;
    const std::uint64_t bad = word & ~(m.digit | (m.sign & starts));  // a sign is good where a token starts
    if (bad != 0 && first_bad == SIZE_MAX) [[unlikely]] {
      first_bad = block + bit_index(bad);
    }
    // A block holds at most 32 tokens; a bare sign (a one-byte token) takes
    // the checked path too.
    const bool plain = first_bad == SIZE_MAX && left > 32 && (m.sign & starts & (ends >> 1)) == 0;
    bool converted = false;
    if constexpr (Isa::converts_blocks) {
      // The whole block at once, with a token carried into it from up to 16
      // bytes back; anything else on the paths below.
      if (plain && carried <= 16) {
        const char* const before_block = block != 0 ? base + block - 64 : Isa::no_block;
        const int n =
            Isa::convert(base + block, before_block, starts, ends, static_cast<int>(carried), b.values + b.size, k);
        converted = n >= 0;
        if (converted) b.size += n, left -= n;
      }
    }
    if (!converted) {
      if (carry != 0 && ends != 0) {  // the first end closes the token under way
        if (!take(base + block - carried, base + block + bit_index(ends))) goto done;
        ends &= ends - 1;
      }
      // (A layer that converts blocks stores values with their signs, and
      // the unchecked path stores magnitudes: the rare blocks it cannot
      // convert take the checked path.)
      if (!plain || left <= 32 || Isa::converts_blocks) {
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
    }
    // A token under way at the block's end holds the bytes after its last
    // white space; with none, the block too.
    carry = word >> 63;
    carried = m.space == 0 ? carried + 64 : static_cast<std::size_t>(std::countl_zero(m.space));
    if (b.size > batch::room - 32) decide<Isa>(b, t);  // no room for another block
  }
  if (carry != 0) take(base + size - carried, base + size);  // the text ends in a token (size a multiple of 64)
done:
  decide<Isa>(b, t);
  return stop;
}

[[gnu::flatten]] scan_stop scan_sse2(std::string_view text, std::int64_t limit, tally& t) {
  return scan_with<sse2>(text, limit, t);
}

[[gnu::flatten]] NUMTOOLS_TARGET_AVX2 scan_stop scan_avx2(std::string_view text, std::int64_t limit, tally& t) {
  return scan_with<avx2>(text, limit, t);
}

[[gnu::flatten]] NUMTOOLS_TARGET_AVX512 scan_stop scan_avx512(std::string_view text, std::int64_t limit, tally& t) {
  return scan_with<avx512>(text, limit, t);
}

// The values of an array in batches of most_decided, each copied to an
// aligned buffer and padded with zeros (0 is its own base and a power, so
// it adds nothing), every sign already in the value. With `store`, the
// bases of a batch go to an aligned buffer and from there, but for the
// padding, to `out`, which advances with the values.
template <class Isa, bool store = false>
inline void decide_all(std::span<const std::int32_t> values, int128& sum, std::int64_t& nonpowers,
                       std::int32_t* out = nullptr) {
  alignas(64) static constexpr std::array<std::int32_t, simd::most_decided> no_sign{};
  alignas(64) std::int32_t x[simd::most_decided];
  alignas(64) std::int32_t bases[store ? simd::most_decided : 1];
  while (!values.empty()) {
    const std::size_t n = std::min<std::size_t>(values.size(), simd::most_decided);
    std::memcpy(x, values.data(), n * sizeof x[0]);
    const std::size_t padded = (n + Isa::lanes - 1) / Isa::lanes * Isa::lanes;
    std::fill(x + n, x + padded, 0);
    std::int64_t part = 0;  // at most most_decided values of at most 2^31
    nonpowers += layer_decide<Isa, store>(x, no_sign.data(), static_cast<int>(padded), part, bases);
    sum += part;
    if constexpr (store) {
      std::memcpy(out, bases, n * sizeof bases[0]);
      out += n;
    }
    values = values.subspan(n);
  }
}

[[gnu::flatten]] void decide_sse2(std::span<const std::int32_t> values, int128& sum, std::int64_t& nonpowers) {
  decide_all<sse2>(values, sum, nonpowers);
}

[[gnu::flatten]] NUMTOOLS_TARGET_AVX2 void decide_avx2(std::span<const std::int32_t> values, int128& sum,
                                                       std::int64_t& nonpowers) {
  decide_all<avx2>(values, sum, nonpowers);
}

[[gnu::flatten]] NUMTOOLS_TARGET_AVX512 void decide_avx512(std::span<const std::int32_t> values, int128& sum,
                                                           std::int64_t& nonpowers) {
  decide_all<avx512>(values, sum, nonpowers);
}

// The same decides with the bases written out (the sum not used).
template <class Isa>
inline void bases_with(std::span<const std::int32_t> values, std::int32_t* bases, std::int64_t& nonpowers) {
  int128 sum = 0;
  decide_all<Isa, true>(values, sum, nonpowers, bases);
}

[[gnu::flatten]] void bases_sse2(std::span<const std::int32_t> values, std::int32_t* bases, std::int64_t& nonpowers) {
  bases_with<sse2>(values, bases, nonpowers);
}

[[gnu::flatten]] NUMTOOLS_TARGET_AVX2 void bases_avx2(std::span<const std::int32_t> values, std::int32_t* bases,
                                                      std::int64_t& nonpowers) {
  bases_with<avx2>(values, bases, nonpowers);
}

[[gnu::flatten]] NUMTOOLS_TARGET_AVX512 void bases_avx512(std::span<const std::int32_t> values, std::int32_t* bases,
                                                          std::int64_t& nonpowers) {
  bases_with<avx512>(values, bases, nonpowers);
}

}  // namespace

scan_stop scan_blocks(std::string_view text, std::int64_t limit, tally& t, numtools::isa_level level) {
  switch (level) {
    case numtools::isa_level::avx512: return scan_avx512(text, limit, t);
    case numtools::isa_level::avx2: return scan_avx2(text, limit, t);
    default: return scan_sse2(text, limit, t);
  }
}

void decide_blocks(std::span<const std::int32_t> values, int128& sum, std::int64_t& nonpowers,
                   numtools::isa_level level) {
  switch (level) {
    case numtools::isa_level::avx512: return decide_avx512(values, sum, nonpowers);
    case numtools::isa_level::avx2: return decide_avx2(values, sum, nonpowers);
    default: return decide_sse2(values, sum, nonpowers);
  }
}

void bases_blocks(std::span<const std::int32_t> values, std::int32_t* bases, std::int64_t& nonpowers,
                  numtools::isa_level level) {
  switch (level) {
    case numtools::isa_level::avx512: return bases_avx512(values, bases, nonpowers);
    case numtools::isa_level::avx2: return bases_avx2(values, bases, nonpowers);
    default: return bases_sse2(values, bases, nonpowers);
  }
}

}  // namespace rootsum
