// powereq: the smallest n in {1, 2, 3} for which a^n + b^n equals c^n exactly
// in x87 80-bit extended precision, or -1.
//
// Where long double is the x87 format, the hardware answers: each power is
// one call of powl, the sum is rounded once to the 64-bit significand and
// compared exactly, so overflow (an infinity), underflow (a zero) and
// +inf + -inf (a NaN, equal to nothing) all follow IEEE rules. powl is
// called as a library function (the target is built with -fno-builtin-powl)
// so that the compiler does not rewrite powl(x, 2) as x*x. It runs with the
// x87 at 64-bit precision and rounding to nearest (x87_control.hpp).
// Elsewhere the answer is computed with extended.hpp's values, which give
// the same bits: glibc's powl(x, n) for n = 1, 2, 3 is exactly x, x*x and
// (x*x)*x, which the powereq_differential program shows with the rest. The
// reals are read by extended.hpp on every target (checked against glibc's
// strtold, which is correctly rounded).
//
// Cost: nine calls of powl (hardware, about 70 to 200 ns) or at most five
// products and three sums of extended values (software, 7 to 35 ns), and
// three readings (extended_decimal.cpp); O(1) memory beside the reading of
// a long token.
// Status: checked on hand-worked cases (signed zeros, rounding, overflow,
// underflow, NaN), seeded random Pythagorean triples, integer and scaled,
// the software path against the hardware on 10^8 random triples, and the
// hardware path under a 53-bit precision control word.

#include "powereq.hpp"

#include <math.h>

#include "extended.hpp"
#include "reading.hpp"
#include "x87_control.hpp"

namespace powereq {

#if NUMTOOLS_LONG_DOUBLE_IS_X87

int smallest_exponent(long double a, long double b, long double c) {
  const x87_precision_guard guard;
  x87_precision_guard::keep(a), x87_precision_guard::keep(b), x87_precision_guard::keep(c);
  int answer = -1;
  for (int n = 1; n <= 3; ++n) {
    const long double e = n;
    const long double pa = ::powl(a, e);
    const long double pb = ::powl(b, e);
    const long double pc = ::powl(c, e);
    if (pa + pb == pc) {
      answer = n;
      break;
    }
  }
  x87_precision_guard::keep(answer);
  return answer;
}

parse_status parse_real(std::string_view token, long double& value) {
  // The reading is extended.hpp's on every target: exact, in integers, so
  // in any locale and under any precision control. The C runtime's strtold
  // is not so everywhere: MinGW-w64's misrounds subnormal halfway cases
  // (3 * 2^-16446 read as 2^-16382) and long tokens ("1" and 20,000 zeros
  // "e-20000" read as 10).
  extended v;
  const parse_status status = parse_extended(token, v);
  if (status == parse_status::ok) value = to_long_double(v);
  return status;
}

namespace {
using real = long double;
parse_status parse(std::string_view token, real& value) { return parse_real(token, value); }
int answer(real a, real b, real c) { return smallest_exponent(a, b, c); }
}  // namespace

int smallest_exponent(double a, double b, double c) {
  return smallest_exponent(static_cast<long double>(a), static_cast<long double>(b), static_cast<long double>(c));
}
int smallest_exponent(std::int64_t a, std::int64_t b, std::int64_t c) {
  return smallest_exponent(static_cast<long double>(a), static_cast<long double>(b), static_cast<long double>(c));
}

#else

namespace {
using real = extended;
parse_status parse(std::string_view token, real& value) { return parse_extended(token, value); }
int answer(real a, real b, real c) { return smallest_exponent_in_software(a, b, c); }
}  // namespace

int smallest_exponent(double a, double b, double c) {
  return answer(extended::from_double(a), extended::from_double(b), extended::from_double(c));
}
int smallest_exponent(std::int64_t a, std::int64_t b, std::int64_t c) {
  return answer(extended::from_int64(a), extended::from_int64(b), extended::from_int64(c));
}

#endif

std::variant<int, parse_error> smallest_exponent(std::string_view a, std::string_view b, std::string_view c) {
  const std::string_view text[3] = {a, b, c};
  real x[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    const parse_status status = parse(text[i], x[i]);
    if (status != parse_status::ok) return parse_error{i, status};
  }
  return answer(x[0], x[1], x[2]);
}

namespace {

// One number, or why it is none.
std::optional<error> real_token(std::string_view token, real& value) {
  switch (parse(token, value)) {
    case parse_status::ok: return std::nullopt;
    case parse_status::not_number: return error{numtools::not_a_number(token)};
    case parse_status::out_of_range: break;
  }
  return error{numtools::real_out_of_range(token)};
}

std::string too_few(std::size_t got) { return "expected 3 numbers, got " + std::to_string(got); }

}  // namespace

std::variant<int, error> solve(numtools::token_reader& in) {
  real x[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto token = in.next();
    if (!token) {
      if (!in.failure().empty()) return numtools::reader_failure(in);
      return error{too_few(i)};
    }
    if (auto why = real_token(*token, x[i])) return *why;
  }
  return answer(x[0], x[1], x[2]);
}

std::variant<int, error> solve(std::span<const std::string_view> fields) {
  if (fields.size() > 3) return error{numtools::extra_operand(fields[3])};
  real x[3] = {};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (auto why = real_token(fields[i], x[i])) return *why;
  }
  if (fields.size() < 3) return error{too_few(fields.size())};
  return answer(x[0], x[1], x[2]);
}

}  // namespace powereq
