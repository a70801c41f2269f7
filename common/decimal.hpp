#pragma once
// Unsigned decimal formatting eight digits at a time, for output of hundreds
// of millions of numbers: for an 18-digit value std::to_chars takes about
// 240 instructions and this about 60 (callgrind, a million random values in
// a loop, less the loop's own). Checked against std::to_chars on every digit
// count and its boundaries and on random values. write_lines takes eight
// values at a time in AVX-512 registers at the avx512 level (isa.hpp,
// decimal_avx512.cpp), with the scalar lines as its reference.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <span>

#include "isa.hpp"

namespace numtools {

inline constexpr std::array<std::uint32_t, 9> powers_of_ten = {1,      10,      100,      1000,     10000,
                                                               100000, 1000000, 10000000, 100000000};

// The number of decimal digits of x < 10^8 (1 for 0).
constexpr int decimal_digits(std::uint32_t x) noexcept {
  const auto bits = static_cast<int>(std::bit_width(x | 1));  // 1..27
  const int guess = (bits * 1233) >> 12;                      // floor(bits * log10(2))
  return x >= powers_of_ten[static_cast<std::size_t>(guess)] ? guess + 1 : std::max(guess, 1);
}

namespace detail {
// The four ASCII digits of each x < 10^4, zero-padded, the first in the
// lowest byte (40 KB). Eight digits are two lookups: 16 instructions fewer
// than splitting them by multiplications in the lanes of a 64-bit word,
// which the listing of kthsmooth spent most of its formatting time on.
inline constexpr std::array<std::uint32_t, 10000> four_digits = [] {
  std::array<std::uint32_t, 10000> t{};
  for (std::uint32_t x = 0; x < 10000; ++x) {
    t[x] = (x / 1000 + '0') | (x / 100 % 10 + '0') << 8 | (x / 10 % 10 + '0') << 16 | (x % 10 + '0') << 24;
  }
  return t;
}();
// The eight ASCII digits of x < 10^8, zero-padded, the first in the lowest
// byte.
constexpr std::uint64_t eight_digits(std::uint32_t x) noexcept {
  return four_digits[x / 10000] | std::uint64_t{four_digits[x % 10000]} << 32;
}
// x < 10^8 without leading zeros: the padded digits shifted past them, stored
// as one 8-byte word.
inline char* put_leading(char* out, std::uint32_t x) noexcept {
  const int digits = decimal_digits(x);
  const std::uint64_t chunk = eight_digits(x) >> (8 * (8 - digits));
  std::memcpy(out, &chunk, 8);
  return out + digits;
}
inline char* put_eight(char* out, std::uint32_t x) noexcept {
  const std::uint64_t chunk = eight_digits(x);
  std::memcpy(out, &chunk, 8);
  return out + 8;
}
}  // namespace detail

// The formatted leading part of the last value written, for the next: in a
// run of nearby values it rarely changes. It is v / 10^8 for a value of 9 to
// 16 digits and v / 10^16 for a longer one; either way it is the formatted
// `value` (0: none yet).
struct leading_digits {
  std::uint32_t value = 0;
  int digits = 0;
  std::uint64_t chunk = 0;
  // x (> 0, < 10^8) without leading zeros, formatted anew only when x changes.
  const leading_digits& of(std::uint32_t x) noexcept {
    if (x != value) {
      value = x;
      digits = decimal_digits(x);
      chunk = detail::eight_digits(x) >> (8 * (8 - digits));
    }
    return *this;
  }
};

// Writes the decimal digits of v at out and returns one past the last. Up to
// 24 bytes from out may be written, whatever the length.
inline char* write_decimal(char* out, std::uint64_t v) noexcept {
  static_assert(std::endian::native == std::endian::little);
  constexpr std::uint64_t e8 = 100000000, e16 = e8 * e8;
  if (v < e8) return detail::put_leading(out, static_cast<std::uint32_t>(v));
  if (v < e16) {
    out = detail::put_leading(out, static_cast<std::uint32_t>(v / e8));
  } else {
    out = detail::put_leading(out, static_cast<std::uint32_t>(v / e16));
    out = detail::put_eight(out, static_cast<std::uint32_t>(v / e8 % e8));
  }
  return detail::put_eight(out, static_cast<std::uint32_t>(v % e8));
}

// The same, reusing the leading digits of the last value when they repeat:
// in the listing of kthsmooth, consecutive values of 9 to 16 digits mostly
// share their part above 10^8, so values of every length reuse them.
inline char* write_decimal(char* out, std::uint64_t v, leading_digits& last) noexcept {
  constexpr std::uint64_t e8 = 100000000, e16 = e8 * e8;
  if (v < e8) return detail::put_leading(out, static_cast<std::uint32_t>(v));
  // Each quotient once, by hand: the compiler does not reuse v / e8 across
  // the branches, and would divide again for v % e8. Each branch stores its
  // own leading part, which is fewer instructions a line than one store
  // after a select of the quotient.
  const std::uint64_t high = v / e8;
  const auto low = static_cast<std::uint32_t>(v - high * e8);
  if (v < e16) {
    const leading_digits& top = last.of(static_cast<std::uint32_t>(high));
    std::memcpy(out, &top.chunk, 8);
    out += top.digits;
  } else {
    const std::uint64_t top_part = high / e8;
    const leading_digits& top = last.of(static_cast<std::uint32_t>(top_part));
    std::memcpy(out, &top.chunk, 8);
    out = detail::put_eight(out + top.digits, static_cast<std::uint32_t>(high - top_part * e8));
  }
  return detail::put_eight(out, low);
}

// The most bytes a line of write_decimal and its newline may touch.
inline constexpr std::size_t line_room = 25;

namespace detail {
// write_lines a value at a time, the reference for the vector path below.
inline char* write_lines_scalar(char* out, std::span<const std::int64_t> values, leading_digits& last) noexcept {
  for (const std::int64_t value : values) {
    out = write_decimal(out, static_cast<std::uint64_t>(value), last);
    *out++ = '\n';
  }
  return out;
}

#if NUMTOOLS_X86_LAYERS
// The same, eight values at a time in AVX-512 registers where all eight are
// below 10^16 (decimal_avx512.cpp); only where the processor has the
// avx512 level.
char* write_lines_avx512(char* out, std::span<const std::int64_t> values, leading_digits& last) noexcept;
#endif
}  // namespace detail

// Each of `values` (all non-negative) on a line of its own from out, which
// has room for values.size() * line_room bytes (some beyond the last line
// may be written), with the code of `level` (one of levels_here());
// returns one past the last newline.
inline char* write_lines(char* out, std::span<const std::int64_t> values, leading_digits& last,
                         [[maybe_unused]] isa_level level = chosen_isa()) noexcept {
#if NUMTOOLS_X86_LAYERS
  if (level >= isa_level::avx512) return detail::write_lines_avx512(out, values, last);
#endif
  return detail::write_lines_scalar(out, values, last);
}

}  // namespace numtools
