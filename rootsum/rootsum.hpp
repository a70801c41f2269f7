#pragma once
// Replaces each perfect power by its smallest base (exponents 29 down to 2),
// sums the results and counts the values that are no such power.

#include <cstdint>
#include <string>
#include <variant>

#include "cli.hpp"

namespace rootsum {

// The smallest b with b^k = x for some k in [2, 29], or x itself when there
// is none; then `nonpowers` is increased by one. 0 and 1 are their own bases
// and are not counted; negative values never match.
std::int32_t power_root(std::int32_t x, std::int32_t& nonpowers);

struct answer {
  std::int64_t sum = 0;
  std::int32_t nonpowers = 0;
};

using numtools::error;

// Reads a count and then that many values, all signed 32-bit integers, and
// sums their power_root; nothing after the count-th value is read. A count
// of 0 or below reads no values.
std::variant<answer, error> solve(numtools::token_reader& in);

}  // namespace rootsum
