/*
 * Turns a refused integer or expression, or a stopped reader, into the message or error to report.
 */
#include "reading.hpp"

#include "expression.hpp"

namespace numtools {

std::string integer_error(std::string_view token, parse_status status, std::string_view range) {
  if (status == parse_status::out_of_range) return outside_range(token, range);
  return not_an_integer(token);
}

std::optional<std::string> expression_token(std::string_view token, std::int64_t& value) {
  // Tested first, so evaluate gets at most max_token bytes from here.
  if (token.size() > token_reader::max_token) return token_reader::too_long_message(token);
  const auto r = evaluate(token, value, INT64_MIN, INT64_MAX);
  if (r.status == expression_result::ok) return std::nullopt;
  if (r.status == expression_result::out_of_range) return outside_range(token, "signed 64-bit");
  // With an empty reason this is the message integer_error gives for not_integer.
  return not_an_integer(token) + (r.reason.empty() ? "" : ": " + r.reason);
}

error reader_failure(const token_reader& in) {
  // Code 0 means a token too long, or the end of input, whose message is empty.
  if (in.failure_code() != 0) return {in.failure(), error::kind::read_failure, in.failure_code()};
  return {in.failure()};
}

}  // namespace numtools
