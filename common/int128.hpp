#pragma once
// A signed 128-bit integer for exact arithmetic: expressions (every value
// along the way exact in 128 bits) and rootsum's sum (exact however many
// values). Where the compiler has __int128 (x86-64), int128 is that type
// and costs nothing; elsewhere (GCC on i686 has none) it is wide_int128,
// two 64-bit halves with the few operations numtools needs, each exact.
// The same free functions serve both: checked add, subtract and multiply
// that say when the exact result does not fit (as __builtin_*_overflow
// do), is_odd, and the decimal text. wide_int128 exists on every target,
// so that it is checked against __int128 where both are (int128_test).

#include <compare>
#include <cstdint>
#include <string>

namespace numtools {

// Two's complement in two halves; the member order makes the defaulted
// comparison the signed order of the 128-bit values.
struct wide_int128 {
  std::int64_t high = 0;
  std::uint64_t low = 0;

  constexpr wide_int128() = default;
  constexpr wide_int128(std::int64_t v) : high(v < 0 ? -1 : 0), low(static_cast<std::uint64_t>(v)) {}  // NOLINT
  static constexpr wide_int128 from_halves(std::int64_t upper, std::uint64_t lower) {
    wide_int128 w;
    w.high = upper, w.low = lower;
    return w;
  }
  // The low 64 bits, as a cast of a wider integer gives them.
  constexpr explicit operator std::int64_t() const { return static_cast<std::int64_t>(low); }

  friend constexpr auto operator<=>(const wide_int128&, const wide_int128&) = default;

  // Wrapping (two's complement) arithmetic, as on __int128 without overflow.
  friend constexpr wide_int128 operator+(wide_int128 a, wide_int128 b) {
    const std::uint64_t lower = a.low + b.low;
    const auto upper =
        static_cast<std::uint64_t>(a.high) + static_cast<std::uint64_t>(b.high) + (lower < a.low ? 1 : 0);
    return from_halves(static_cast<std::int64_t>(upper), lower);
  }
  friend constexpr wide_int128 operator-(wide_int128 a) {
    const std::uint64_t lower = ~a.low + 1;
    const std::uint64_t upper = ~static_cast<std::uint64_t>(a.high) + (lower == 0 ? 1 : 0);
    return from_halves(static_cast<std::int64_t>(upper), lower);
  }
  friend constexpr wide_int128 operator-(wide_int128 a, wide_int128 b) { return a + -b; }
  constexpr wide_int128& operator+=(wide_int128 b) { return *this = *this + b; }
  constexpr wide_int128& operator-=(wide_int128 b) { return *this = *this - b; }
};

#ifdef __SIZEOF_INT128__
__extension__ using int128 = __int128;
__extension__ inline constexpr int128 int128_max = static_cast<int128>((static_cast<unsigned __int128>(1) << 127) - 1);
#else
using int128 = wide_int128;
inline constexpr int128 int128_max = wide_int128::from_halves(INT64_MAX, UINT64_MAX);
#endif
inline constexpr int128 int128_min = -int128_max - 1;

namespace detail {

// The product of two 64-bit numbers in 128 bits, from 32-bit pieces.
constexpr void multiply_64(std::uint64_t a, std::uint64_t b, std::uint64_t& high, std::uint64_t& low) {
  const std::uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const std::uint64_t middle = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
  low = (middle << 32) | (p00 & 0xffffffffu);
  high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
}

// |v| as an unsigned 128-bit number (2^127 for the least value).
struct magnitude {
  std::uint64_t high = 0, low = 0;
};
constexpr magnitude magnitude_of(wide_int128 v) {
  if (v.high < 0) v = -v;  // the least value stays itself, whose halves read unsigned are 2^127
  return {static_cast<std::uint64_t>(v.high), v.low};
}

}  // namespace detail

// Checked arithmetic: `out` gets the result wrapped to 128 bits, and the
// return says whether the exact one did not fit.
constexpr bool add_overflow(wide_int128 a, wide_int128 b, wide_int128& out) {
  out = a + b;
  return (a.high < 0) == (b.high < 0) && (out.high < 0) != (a.high < 0);
}
constexpr bool sub_overflow(wide_int128 a, wide_int128 b, wide_int128& out) {
  out = a - b;
  return (a.high < 0) != (b.high < 0) && (out.high < 0) != (a.high < 0);
}
constexpr bool mul_overflow(wide_int128 a, wide_int128 b, wide_int128& out) {
  const bool negative = (a.high < 0) != (b.high < 0);
  const detail::magnitude x = detail::magnitude_of(a), y = detail::magnitude_of(b);
  std::uint64_t high = 0, low = 0, cross_high = 0, cross = 0;
  detail::multiply_64(x.low, y.low, high, low);
  bool over = x.high != 0 && y.high != 0;
  // One of the high halves is 0: the cross term is the other times a low half.
  if (x.high != 0) detail::multiply_64(x.high, y.low, cross_high, cross);
  if (y.high != 0) detail::multiply_64(x.low, y.high, cross_high, cross);
  over = over || cross_high != 0;
  const std::uint64_t top = high + cross;
  over = over || top < high;
  // The magnitude fits when below 2^127, or equal to it for a negative result.
  const bool fits = top < (std::uint64_t{1} << 63) || (negative && top == std::uint64_t{1} << 63 && low == 0);
  const wide_int128 m = wide_int128::from_halves(static_cast<std::int64_t>(top), low);
  out = negative ? -m : m;
  return over || !fits;
}
constexpr bool is_odd(wide_int128 v) { return (v.low & 1) != 0; }

#ifdef __SIZEOF_INT128__
__extension__ constexpr bool add_overflow(__int128 a, __int128 b, __int128& out) {
  return __builtin_add_overflow(a, b, &out);
}
__extension__ constexpr bool sub_overflow(__int128 a, __int128 b, __int128& out) {
  return __builtin_sub_overflow(a, b, &out);
}
__extension__ constexpr bool mul_overflow(__int128 a, __int128 b, __int128& out) {
  return __builtin_mul_overflow(a, b, &out);
}
__extension__ constexpr bool is_odd(__int128 v) { return (v & 1) != 0; }
__extension__ constexpr wide_int128 to_wide(__int128 v) {
  return wide_int128::from_halves(static_cast<std::int64_t>(v >> 64), static_cast<std::uint64_t>(v));
}
#endif
constexpr wide_int128 to_wide(wide_int128 v) { return v; }

// The value in decimal, with a '-' when negative: nine digits at a time
// from the low end, each division by 10^9 going through the magnitude 32
// bits at a time, so that no intermediate passes 64 bits.
inline std::string to_decimal(wide_int128 v) {
  const detail::magnitude m = detail::magnitude_of(v);
  std::uint32_t words[4] = {static_cast<std::uint32_t>(m.high >> 32), static_cast<std::uint32_t>(m.high),
                            static_cast<std::uint32_t>(m.low >> 32), static_cast<std::uint32_t>(m.low)};
  constexpr std::uint32_t billion = 1000000000;
  std::string digits;
  for (;;) {
    std::uint64_t rest = 0;
    bool zero = true;
    for (std::uint32_t& w : words) {
      const std::uint64_t part = (rest << 32) | w;
      w = static_cast<std::uint32_t>(part / billion);
      rest = part % billion;
      zero = zero && w == 0;
    }
    std::string group = std::to_string(rest);
    if (!zero) group.insert(0, 9 - group.size(), '0');
    digits.insert(0, group);
    if (zero) break;
  }
  return v.high < 0 ? "-" + digits : digits;
}
#ifdef __SIZEOF_INT128__
__extension__ inline std::string to_decimal(__int128 v) { return to_decimal(to_wide(v)); }
#endif

}  // namespace numtools
