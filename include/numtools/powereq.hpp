#pragma once
// numtools: a^n + b^n == c^n in x87 80-bit extended precision.

#include <limits>
#include <string_view>

#include "numtools/export.hpp"

namespace powereq {

// The equality test is exact, so the width of the format is part of the
// answer: 64-bit significand, 15-bit exponent.
static_assert(std::numeric_limits<long double>::radix == 2 && std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "powereq needs long double to be the x87 80-bit extended format");

// For n = 1, 2, 3 in order: the first n with powl(a, n) + powl(b, n) equal to
// powl(c, n) (each power one call of the C library's powl, the sum rounded
// once, the comparison exact: +0 equals -0, a NaN equals nothing), or -1.
NUMTOOLS_API int smallest_exponent(long double a, long double b, long double c);

enum class parse_status { ok, not_number, out_of_range };

// A real: an optional sign, decimal digits with an optional fraction, and an
// optional exponent, and nothing else, with '.' as the decimal point in every
// locale (the caller's locale is not used); rounded to the nearest extended
// value.
// One that rounds to infinity is out of range; one that underflows becomes a
// subnormal or zero. On ok, value holds it; otherwise value is unchanged.
NUMTOOLS_API parse_status parse_real(std::string_view text, long double& value);

}  // namespace powereq
