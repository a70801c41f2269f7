// The step-by-step comparison of powereq_compare.hpp. powl is a library
// call here as in powereq (-fno-builtin-powl on this file).

#include "powereq_compare.hpp"

#include <cerrno>
#include <cmath>
#include <math.h>

#include "extended.hpp"
#include "numtools/powereq.hpp"
#include "platform.hpp"

#if NUMTOOLS_LONG_DOUBLE_IS_X87
namespace powereq_testing {

namespace {

// Sign, exponent and significand in hex, so that values differing only in the last bit still look
// different in a message.
std::string fields(powereq::extended x) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%d %04x %016llx", x.negative() ? 1 : 0, x.exponent(),
                static_cast<unsigned long long>(x.significand()));
  return buffer;
}

// Tokens over 80 characters keep their first 40 and last 30, so both the sign and any exponent
// stay visible.
std::string shown(const std::array<std::string, 3>& t) {
  std::string s;
  for (const std::string& x : t)
    s += " '" + (x.size() > 80 ? x.substr(0, 40) + "..." + x.substr(x.size() - 30) : x) + "'";
  return s;
}

}  // namespace

powereq::parse_status read_by_strtold(const std::string& token, long double& value) {
  // strtold by itself would also take "inf", "nan", hexadecimal and a number followed by other
  // text.
  if (!powereq::is_decimal_real(token)) return powereq::parse_status::not_number;
  // strtold sets errno on a range error but never clears it, so an old ERANGE would be misread.
  errno = 0;
  const long double v = numtools::platform::strtold_classic(token.c_str());
  // ERANGE may also mean underflow. Only an infinite result is refused; a tiny or zero one is kept
  // as the value.
  if (errno == ERANGE && std::isinf(v)) return powereq::parse_status::out_of_range;
  value = v;
  return powereq::parse_status::ok;
}

// The answer is 0 when both paths refuse a token. If a difference is found before the final step,
// answer keeps the caller's value.
std::string compare_paths(const std::array<std::string, 3>& triple, int& answer) {
  long double hard[3] = {};
  powereq::extended soft[3];
  bool all_read = true;
  for (std::size_t i = 0; i < 3; ++i) {
#ifdef __GLIBC__
    const powereq::parse_status h = read_by_strtold(triple[i], hard[i]);
#else
    const powereq::parse_status h = powereq::parse_real(triple[i], hard[i]);
#endif
    const powereq::parse_status s = powereq::parse_extended(triple[i], soft[i]);
    if (h != s) return "reading status of token " + std::to_string(i + 1) + ":" + shown(triple);
    if (h != powereq::parse_status::ok) {
      all_read = false;
      // Both paths refused this token alike, so the remaining ones are still read and compared.
      continue;
    }
    // An == here would let +0 pass for -0 and would report equal NaNs as different.
    if (!identical(powereq::from_long_double(hard[i]), soft[i])) {
      return "reading of token " + std::to_string(i + 1) + ": x87 " + fields(powereq::from_long_double(hard[i])) +
             ", software " + fields(soft[i]) + ":" + shown(triple);
    }
  }
  if (!all_read) {
    answer = 0;
    return {};
  }
  for (int n = 1; n <= 3; ++n) {
    long double p[3];
    powereq::extended q[3];
    for (std::size_t i = 0; i < 3; ++i) {
      p[i] = ::powl(hard[i], static_cast<long double>(n));
      // The cube is the rounded square times the value, so it is rounded twice, in this order.
      q[i] = n == 1 ? soft[i] : n == 2 ? soft[i] * soft[i] : (soft[i] * soft[i]) * soft[i];
      if (!identical(powereq::from_long_double(p[i]), q[i])) {
        return "power " + std::to_string(n) + " of token " + std::to_string(i + 1) + ": x87 " +
               fields(powereq::from_long_double(p[i])) + ", software " + fields(q[i]) + ":" + shown(triple);
      }
    }
    const long double sum = p[0] + p[1];
    if (!identical(powereq::from_long_double(sum), q[0] + q[1])) {
      return "sum of powers " + std::to_string(n) + ": x87 " + fields(powereq::from_long_double(sum)) + ", software " +
             fields(q[0] + q[1]) + ":" + shown(triple);
    }
    // The operands are already known to be identical, so this tests the two == operators
    // themselves, for example on a NaN from infinities of opposite sign.
    if ((sum == p[2]) != (q[0] + q[1] == q[2])) return "comparison at " + std::to_string(n) + ":" + shown(triple);
  }
  // The complete searches run separately from the steps above. The x87 answer is stored first, so
  // the caller has it even when the software one differs.
  answer = powereq::smallest_exponent(hard[0], hard[1], hard[2]);
  const int s = powereq::smallest_exponent_in_software(soft[0], soft[1], soft[2]);
  if (answer != s) {
    return "answer: x87 " + std::to_string(answer) + ", software " + std::to_string(s) + ":" + shown(triple);
  }
  return {};
}

}  // namespace powereq_testing
#endif
