#pragma once
// The smallest n in {1, 2, 3} with a^n + b^n == c^n exactly in x87 80-bit
// extended precision, or -1.

#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "messages.hpp"
#include "token_reader.hpp"
#include "numtools/powereq.hpp"

namespace powereq {

using numtools::error;

// Reads a, b and c (the first three tokens) and answers.
std::variant<int, error> solve(numtools::token_reader& in);

// The same for exactly three fields, as on a batch line: a fourth is an
// error, and so are fewer than three.
std::variant<int, error> solve(std::span<const std::string_view> fields);

}  // namespace powereq
