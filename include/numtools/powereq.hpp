#pragma once
// numtools: a^n + b^n == c^n in x87 80-bit extended precision.
//
// The answer is that of the x87 format (64-bit significand, 15-bit
// exponent) on every target. Where long double is that format (GCC and
// Clang on x86 and x86-64, Linux and MinGW), it is computed by the hardware
// and long double values may be passed; elsewhere (aarch64, whose long
// double is binary128; a compiler whose long double is double) the same
// answer is computed in software, and the overloads for text, double and
// integers are the interface: long double would not hold the values.

#include <cfloat>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <variant>

#include "numtools/export.hpp"

// 1 where long double is the x87 80-bit extended format, 0 elsewhere: the
// format's own parameters, which std::numeric_limits<long double> gives too.
#if FLT_RADIX == 2 && LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && LDBL_MIN_EXP == -16381
#define NUMTOOLS_LONG_DOUBLE_IS_X87 1
#else
#define NUMTOOLS_LONG_DOUBLE_IS_X87 0
#endif

namespace powereq {

inline constexpr bool long_double_is_x87 =
    std::numeric_limits<long double>::radix == 2 && std::numeric_limits<long double>::digits == 64 &&
    std::numeric_limits<long double>::max_exponent == 16384 && std::numeric_limits<long double>::min_exponent == -16381;
static_assert(long_double_is_x87 == (NUMTOOLS_LONG_DOUBLE_IS_X87 == 1));

enum class parse_status { ok, not_number, out_of_range };

// Which of a, b and c (0, 1 or 2) is not a number, and why.
struct parse_error {
  std::size_t operand;
  parse_status status;
};

// For n = 1, 2, 3 in order: the first n with a^n + b^n equal to c^n, or -1.
// Each power is as the C library's powl gives it on the x87 (x, x * x and
// (x * x) * x, each product rounded once to 64 bits), the sum is rounded
// once, the comparison is exact: +0 equals -0, an overflow is an infinity,
// inf + -inf is a NaN, which equals nothing.
//
// a, b and c as decimal reals, or the first that is none: each an optional
// sign, decimal digits with an optional fraction ("1", "1.", ".5") and an
// optional exponent ("1e-3", "5E+2"), and nothing else, with '.' as the
// decimal point in every locale; rounded to the nearest extended value
// (ties to even), any number of digits exactly. One that rounds to
// infinity is out of range; one that underflows becomes a subnormal or
// zero.
NUMTOOLS_API std::variant<int, parse_error> smallest_exponent(std::string_view a, std::string_view b,
                                                              std::string_view c);
// Doubles and 64-bit integers are extended values exactly.
NUMTOOLS_API int smallest_exponent(double a, double b, double c);
NUMTOOLS_API int smallest_exponent(std::int64_t a, std::int64_t b, std::int64_t c);
// Any other integer type that int64 holds (smallest_exponent(3, 4, 5)).
template <std::integral T>
requires(!std::same_as<T, std::int64_t> && !std::same_as<T, bool> &&
         (std::signed_integral<T> ? sizeof(T) <= 8 : sizeof(T) < 8)) int smallest_exponent(T a, T b, T c) {
  return smallest_exponent(std::int64_t{a}, std::int64_t{b}, std::int64_t{c});
}

#if NUMTOOLS_LONG_DOUBLE_IS_X87
// The same for extended values. It runs with the x87's precision control
// at 64 bits and rounding to nearest, whatever the caller's control word,
// which it puts back before it returns.
NUMTOOLS_API int smallest_exponent(long double a, long double b, long double c);

// A decimal real, as for smallest_exponent above (the caller's locale and
// control word are not used). On ok, value holds it; otherwise value is
// unchanged.
NUMTOOLS_API parse_status parse_real(std::string_view text, long double& value);
#endif

}  // namespace powereq
