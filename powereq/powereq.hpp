#pragma once
// The smallest n in {1, 2, 3} with a^n + b^n == c^n exactly in x87 80-bit
// extended precision, or -1.

#include <limits>
#include <string>
#include <string_view>
#include <variant>

#include "cli.hpp"
#include "numtools/powereq.hpp"

namespace powereq {

using numtools::error;

// Reads a, b and c (the first three tokens) and answers.
std::variant<int, error> solve(numtools::token_reader& in);

}  // namespace powereq
