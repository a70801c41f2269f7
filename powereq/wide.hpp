#pragma once
// Unsigned 128-bit values as two 64-bit halves, with the few operations
// the extended format's rounding needs, and that rounding. The product uses
// the compiler's unsigned __int128 where it has one and int128.hpp's 32-bit
// pieces elsewhere (i686).
//
// Cost: a few instructions each (the portable product four multiplies).
// Checked through extended_test and powereq_differential, with __int128 on
// x86-64 and with the 32-bit pieces in the windows-x86 build under Wine,
// both against the x87.

#include <bit>
#include <cstdint>

#include "extended.hpp"
#include "int128.hpp"

namespace powereq::detail {

struct u128 {
  std::uint64_t high = 0, low = 0;
};

inline u128 multiply(std::uint64_t a, std::uint64_t b) {
#ifdef __SIZEOF_INT128__
  __extension__ const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
  u128 p;
  numtools::detail::multiply_64(a, b, p.high, p.low);
  return p;
#endif
}

inline u128 add(u128 a, u128 b, bool& carry) {
  const std::uint64_t low = a.low + b.low;
  const std::uint64_t c = low < a.low ? 1 : 0;
  const std::uint64_t high = a.high + b.high + c;
  carry = high < a.high || (c != 0 && high == a.high);
  return {high, low};
}

inline u128 subtract(u128 a, u128 b) {  // a >= b
  return {a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low};
}

inline int leading_zeros(u128 a) { return a.high != 0 ? std::countl_zero(a.high) : 64 + std::countl_zero(a.low); }

inline u128 shift_left(u128 a, int n) {  // 0 <= n < 128
  if (n == 0) return a;
  if (n >= 64) return {a.low << (n - 64), 0};
  return {(a.high << n) | (a.low >> (64 - n)), a.low << n};
}

// a >> n for 0 <= n, with sticky set when a bit shifted out is 1.
inline u128 shift_right_sticky(u128 a, int n, bool& sticky) {
  if (n == 0) return a;
  if (n >= 128) {
    sticky = sticky || a.high != 0 || a.low != 0;
    return {};
  }
  if (n >= 64) {
    const int k = n - 64;
    sticky = sticky || a.low != 0 || (k != 0 && (a.high << (64 - k)) != 0);
    return {0, k == 0 ? a.high : a.high >> k};
  }
  sticky = sticky || (a.low << (64 - n)) != 0;
  return {a.high >> n, (a.low >> n) | (a.high << (64 - n))};
}

// The value (-1)^negative * w * 2^(exponent - 127), w's top bit set, plus
// a positive amount below w's last bit when sticky, rounded once to the
// format (extended.cpp).
extended round_to_format(bool negative, int exponent, u128 w, bool sticky);

}  // namespace powereq::detail
