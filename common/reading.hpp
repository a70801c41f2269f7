#pragma once
// Integer tokens from the input or the command line, read under the same
// rules everywhere, into a value or the message for why not.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "messages.hpp"
#include "numtools/parse.hpp"
#include "token_reader.hpp"

namespace numtools {

// The message for a token that parse_integer refused; `range` names the range
// it must fit, e.g. "signed 64-bit".
std::string integer_error(std::string_view token, parse_status status, std::string_view range);

// One integer token into `value`: nothing when it is an integer that fits,
// otherwise the message (a token longer than token_reader::max_token is
// refused whatever it holds).
template <class T>
std::optional<std::string> integer_token(std::string_view token, T& value, std::string_view range) {
  if (token.size() > token_reader::max_token) return token_reader::too_long_message(token);
  if (const auto s = parse_integer(token, value); s != parse_status::ok) return integer_error(token, s, range);
  return std::nullopt;
}

// An operand that may be an integer expression (expression.hpp): 1e18,
// 2^63-1, (10^9)^2. Nothing when it is one whose value fits a signed 64-bit
// integer, otherwise the message: the same as integer_token's for a plain
// integer or junk, with the reason added for an expression that fails
// ("'10^-1' is not an integer: negative exponent").
std::optional<std::string> expression_token(std::string_view token, std::int64_t& value);

// Why the reader stopped, as an error: a read failure with its error number,
// or a token too long.
error reader_failure(const token_reader& in);

// Reads the next token into `value`. Nothing when it was an integer that
// fits; otherwise why not: an error with an empty message at the end of the
// input (the caller knows what was missing), or the failed read or the bad
// token.
template <class T>
std::optional<error> read_integer(token_reader& in, T& value, std::string_view range) {
  const auto token = in.next();
  if (!token) return reader_failure(in);
  if (auto why = integer_token(*token, value, range)) return error{std::move(*why)};
  return std::nullopt;
}

}  // namespace numtools
