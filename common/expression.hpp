#pragma once
// Integer expressions for command-line operands: decimal integers combined
// with + - * ^ and parentheses, and e-notation (1e18, 3E5, 1.5e9), evaluated
// exactly: 2^63-1, (10^9)^2, 3*10^17+7.
//
// Grammar, without white space (an operand is one token):
//   sum     = product { ('+' | '-') product }
//   product = signed { '*' signed }
//   signed  = ('+' | '-') signed | power
//   power   = primary [ '^' signed ]        (right to left: 2^3^2 = 2^9)
//   primary = number | '(' sum ')'
//   number  = digits | mantissa ('e' | 'E') [ '+' | '-' ] digits
//   mantissa = digits [ '.' [ digits ] ] | '.' digits
// so -2^2 is -4. A number in e-notation is decided by its value: taken when
// it is whole (1.5e9, 1e-0, .5e1, 10e-1, 0e99999), refused otherwise; a
// fraction without an exponent, and a negative power (10^-1), are refused.
// Every value along the way is exact in 128 bits; the result must fit the
// caller's range. Nesting has no limit but the text's length.
//
// Cost: linear in the text, and a square-and-multiply per power; memory
// linear in the depth of nesting.

#include <cstdint>
#include <string>
#include <string_view>

namespace numtools {

struct expression_result {
  enum status { ok, not_integer, out_of_range } status = ok;
  // For not_integer, why, when the text reads as an attempted expression
  // ("negative exponent", "missing ')'", ...); empty for plain junk.
  std::string reason;
};

// Evaluates `text`. On ok `value` holds the result; otherwise it is left as
// it was. out_of_range: a value along the way leaves 128 bits, or the result
// leaves [lowest, highest].
expression_result evaluate(std::string_view text, std::int64_t& value, std::int64_t lowest, std::int64_t highest);

}  // namespace numtools
