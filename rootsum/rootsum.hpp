#pragma once
// Replaces each perfect power by its smallest base (exponents 29 down to 2),
// sums the results and counts the values that are no such power.

#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "cli.hpp"
#include "numtools/rootsum.hpp"

namespace rootsum {

using numtools::error;

// Reads a count and then that many values, all signed 32-bit integers, and
// sums their power_root; nothing after the count-th value is read. A count
// of 0 or below reads no values.
std::variant<answer, error> solve(numtools::token_reader& in);

// "expected 5 values, got 3", for input that ends before the count.
std::string too_few_values(std::int32_t count, std::int64_t got);

// The message for the bad token that starts at `at` in a view of whole
// tokens.
std::string bad_token_message(std::string_view view, std::size_t at);

}  // namespace rootsum
