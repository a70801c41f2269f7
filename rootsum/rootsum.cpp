// rootsum: the sum over the input values of their smallest perfect-power base
// (exponents 29 down to 2; a value with none counts as itself and as a
// non-power).
//
// Method: for k = 29 down to 2 the k-th root is estimated with pow, nudged up
// by 0.01 and truncated, and accepted when its k-th power is within 1e-9 of
// the value. Every power formed is an integer below 2^32 or +-2^(31k), exact
// in double, so a match is an exact equality.
//
// Cost: 56 calls of pow per value; O(1) memory whatever the input size (the
// input is streamed in 64 KiB blocks).
// Status: checked against exact integer roots on every perfect power below
// 2^31, the 32-bit boundaries and seeded random values.

#include "rootsum.hpp"

#include <cmath>
#include <limits>

#include "cli.hpp"

namespace rootsum {

std::int32_t power_root(std::int32_t x, std::int32_t& nonpowers) {
  const double value = x;
  for (std::int32_t k = 29; k >= 2; --k) {
    const double r = std::pow(value, 1.0 / k);
    const double nudged = r + 0.01;
    // A NaN (the root of a negative value) fails both tests.
    std::int32_t b = std::numeric_limits<std::int32_t>::min();
    if (nudged > -2147483649.0 && nudged < 2147483648.0) b = static_cast<std::int32_t>(nudged);
    const double p = std::pow(static_cast<double>(b), static_cast<double>(k));
    if (std::fabs(p - value) < 1e-9) return b;
  }
  ++nonpowers;
  return x;
}

std::variant<answer, error> solve(numtools::token_reader& in) {
  using numtools::parse_status;
  const auto count_token = in.next();
  if (!count_token) {
    return error{in.error() != 0 ? numtools::read_error(in.error()) : "missing count"};
  }
  std::int32_t count = 0;
  if (const auto s = numtools::parse_integer(*count_token, count); s != parse_status::ok) {
    return error{numtools::integer_error(*count_token, s, "signed 32-bit")};
  }
  answer a;
  for (std::int32_t i = 0; i < count; ++i) {
    const auto token = in.next();
    if (!token) {
      if (in.error() != 0) return error{numtools::read_error(in.error())};
      return error{"expected " + std::to_string(count) + (count == 1 ? " value" : " values") +
                   ", got " + std::to_string(i)};
    }
    std::int32_t value = 0;
    if (const auto s = numtools::parse_integer(*token, value); s != parse_status::ok) {
      return error{numtools::integer_error(*token, s, "signed 32-bit")};
    }
    a.sum += power_root(value, a.nonpowers);
  }
  return a;
}

}  // namespace rootsum
