#pragma once
// The smallest n in {1, 2, 3} with a^n + b^n == c^n exactly in x87 80-bit
// extended precision, or -1.

#include <limits>
#include <string>
#include <string_view>
#include <variant>

#include "cli.hpp"

namespace powereq {

// The equality test is exact, so the width of the format is part of the
// answer: 64-bit significand, 15-bit exponent.
static_assert(std::numeric_limits<long double>::radix == 2 &&
                  std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "powereq needs long double to be the x87 80-bit extended format");

// For n = 1, 2, 3 in order: the first n with powl(a, n) + powl(b, n) equal to
// powl(c, n) (the sum rounded once; +0 equals -0, a NaN equals nothing), or -1.
int smallest_exponent(long double a, long double b, long double c);

enum class parse_status { ok, not_number, out_of_range };

// A real token: an optional sign, decimal digits with an optional fraction,
// and an optional exponent, rounded to the nearest extended value. A value
// beyond the largest finite one is out of range; one that underflows becomes
// a subnormal or zero.
parse_status parse_real(std::string_view token, long double& value);

using numtools::error;

// Reads a, b and c (the first three tokens) and answers.
std::variant<int, error> solve(numtools::token_reader& in);

}  // namespace powereq
