// powereq: the smallest n in {1, 2, 3} for which a^n + b^n equals c^n exactly
// in x87 80-bit extended precision, or -1.
//
// Each power is one call of powl; the sum is rounded once to the 64-bit
// significand and compared exactly, so overflow (an infinity), underflow (a
// zero) and +inf + -inf (a NaN, equal to nothing) all follow IEEE rules.
// powl is called as a library function (the target is built with
// -fno-builtin-powl) so that the compiler does not rewrite powl(x, 2) as x*x.
//
// Cost: nine calls of powl; O(1) memory.
// Status: checked on hand-worked cases (signed zeros, rounding, overflow,
// underflow, NaN) and seeded random Pythagorean triples, integer and scaled.

#include "powereq.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <math.h>

#include "platform.hpp"
#include "reading.hpp"

namespace powereq {

int smallest_exponent(long double a, long double b, long double c) {
  for (int n = 1; n <= 3; ++n) {
    const long double e = n;
    const long double pa = ::powl(a, e);
    const long double pb = ::powl(b, e);
    const long double pc = ::powl(c, e);
    if (pa + pb == pc) return n;
  }
  return -1;
}

namespace {

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// [+-]? (D+ (. D*)? | . D+) ([eE] [+-]? D+)?
bool is_decimal_real(std::string_view s) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    return i - start;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t mantissa = digits();
  if (i < s.size() && s[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

}  // namespace

parse_status parse_real(std::string_view token, long double& value) {
  if (!is_decimal_real(token)) return parse_status::not_number;
  // strtold rounds correctly and tells overflow (HUGE_VALL) from underflow
  // (a subnormal or zero), which std::from_chars reports alike and without a
  // value. It reads the decimal point of the thread's locale, which a caller
  // of the library may have set to one that writes "1,5": so it runs in the
  // "C" locale, for this thread alone.
  const std::string text(token);
  errno = 0;
  const long double v = numtools::platform::strtold_classic(text.c_str());
  const int err = errno;
  if (err == ERANGE && std::isinf(v)) return parse_status::out_of_range;
  value = v;
  return parse_status::ok;
}

namespace {

// One number, or why it is none.
std::optional<error> real_token(std::string_view token, long double& value) {
  switch (parse_real(token, value)) {
    case parse_status::ok: return std::nullopt;
    case parse_status::not_number: return error{numtools::not_a_number(token)};
    case parse_status::out_of_range: break;
  }
  return error{numtools::real_out_of_range(token)};
}

std::string too_few(std::size_t got) { return "expected 3 numbers, got " + std::to_string(got); }

}  // namespace

std::variant<int, error> solve(numtools::token_reader& in) {
  long double x[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto token = in.next();
    if (!token) {
      if (!in.failure().empty()) return numtools::reader_failure(in);
      return error{too_few(i)};
    }
    if (auto why = real_token(*token, x[i])) return *why;
  }
  return smallest_exponent(x[0], x[1], x[2]);
}

std::variant<int, error> solve(std::span<const std::string_view> fields) {
  if (fields.size() > 3) return error{numtools::extra_operand(fields[3])};
  long double x[3] = {};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (auto why = real_token(fields[i], x[i])) return *why;
  }
  if (fields.size() < 3) return error{too_few(fields.size())};
  return smallest_exponent(x[0], x[1], x[2]);
}

}  // namespace powereq
