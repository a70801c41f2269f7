#pragma once
// Unsigned decimal formatting eight digits at a time, for output of hundreds
// of millions of numbers: for an 18-digit value std::to_chars takes about
// 260 instructions and this about 90 (callgrind, a million values in a
// loop). Checked against std::to_chars on every digit count and its
// boundaries and on random values.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace numtools {

// The eight ASCII digits of x < 10^8, zero-padded, the first in the lowest
// byte: x is split into two 4-digit halves in 32-bit lanes, each into two
// 2-digit quarters in 16-bit lanes, and each of those into two digits in
// bytes; the divisions by 100 and 10 are multiplications that are exact in
// the lanes' ranges, and no lane carries into the next.
constexpr std::uint64_t eight_digits(std::uint32_t x) noexcept {
  const std::uint64_t halves = (x / 10000) | (std::uint64_t{x % 10000} << 32);
  const std::uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007FULL;  // v / 100 for v < 43699
  const std::uint64_t quarters = hundreds | ((halves - 100 * hundreds) << 16);
  const std::uint64_t tens = ((quarters * 103) >> 10) & 0x000F000F000F000FULL;  // v / 10 for v < 179
  return (tens | ((quarters - 10 * tens) << 8)) + 0x3030303030303030ULL;
}

inline constexpr std::array<std::uint32_t, 9> powers_of_ten = {1,      10,      100,      1000,     10000,
                                                               100000, 1000000, 10000000, 100000000};

// The number of decimal digits of x < 10^8 (1 for 0).
constexpr int decimal_digits(std::uint32_t x) noexcept {
  const auto bits = static_cast<int>(std::bit_width(x | 1));  // 1..27
  const int guess = (bits * 1233) >> 12;                      // floor(bits * log10(2))
  return x >= powers_of_ten[static_cast<std::size_t>(guess)] ? guess + 1 : std::max(guess, 1);
}

namespace detail {
// x < 10^8 without leading zeros: the padded digits shifted past them, stored
// as one 8-byte word.
inline char* put_leading(char* out, std::uint32_t x) noexcept {
  const int digits = decimal_digits(x);
  const std::uint64_t chunk = eight_digits(x) >> (8 * (8 - digits));
  std::memcpy(out, &chunk, 8);
  return out + digits;
}
// The four ASCII digits of each x < 10^4, zero-padded, the first in the
// lowest byte (40 KB). A group of eight digits after the leading ones is
// two lookups: 16 instructions fewer than eight_digits' multiplications,
// which the listing of kthsmooth spent most of its formatting time on.
inline constexpr std::array<std::uint32_t, 10000> four_digits = [] {
  std::array<std::uint32_t, 10000> t{};
  for (std::uint32_t x = 0; x < 10000; ++x) {
    t[x] = (x / 1000 + '0') | (x / 100 % 10 + '0') << 8 | (x / 10 % 10 + '0') << 16 | (x % 10 + '0') << 24;
  }
  return t;
}();
inline char* put_eight(char* out, std::uint32_t x) noexcept {
  const std::uint64_t chunk = four_digits[x / 10000] | std::uint64_t{four_digits[x % 10000]} << 32;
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
      chunk = eight_digits(x) >> (8 * (8 - digits));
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
// share their part above 10^8, and the whole listing takes about 6% less
// CPU than when only values of 17 digits or more reused it.
inline char* write_decimal(char* out, std::uint64_t v, leading_digits& last) noexcept {
  constexpr std::uint64_t e8 = 100000000, e16 = e8 * e8;
  if (v < e8) return detail::put_leading(out, static_cast<std::uint32_t>(v));
  const leading_digits& top = last.of(static_cast<std::uint32_t>(v < e16 ? v / e8 : v / e16));
  std::memcpy(out, &top.chunk, 8);
  out += top.digits;
  if (v >= e16) out = detail::put_eight(out, static_cast<std::uint32_t>(v / e8 % e8));
  return detail::put_eight(out, static_cast<std::uint32_t>(v % e8));
}

}  // namespace numtools
