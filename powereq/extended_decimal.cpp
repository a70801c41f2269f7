// The reading of a decimal real as the nearest extended value (ties to
// even), exact for any number of digits and any exponent (extended.hpp's
// parse_extended).
//
// Method: the significant digits D and the power of ten E with value
// D * 10^E. A value of 10^4933 or more is out of range, and one below
// 10^-4951 (under half the least subnormal, about 1.8e-4951) is zero,
// whatever the digits. Otherwise the value is the 128-bit window at the top
// of an exact integer, with a sticky bit for the bits below it, rounded
// once (wide.hpp's round_to_format):
//   - D below 10^19 and |E| <= 27 (most tokens): D * 5^E in 128 bits, or
//     D * 2^k / 5^-E by one 128-bit division where the compiler has it;
//   - otherwise with big integers of 32-bit limbs: D * 5^E, or the
//     quotient of D * 2^s by 5^-E to 66 bits and whether a remainder is
//     left (long division, Knuth's algorithm D).
// Digits past the 11,600th are replaced by one nonzero digit: a value
// halfway between two extended values has at most 11,515 significant
// digits (an odd number below 2^65 times 2^-16446 has that many), so no
// rounding boundary falls strictly between the digits kept and the next
// value at their last place, and the rest of the digits matter only as
// "some nonzero part".
//
// Cost: the short form about 30 to 100 instructions; the long one
// O(digits^2 + E^2) limb operations (about a millisecond for 11,600 digits,
// tens of microseconds for a short token with an exponent of 4000), and
// memory of a few kilobytes (two big integers of at most 1,300 limbs).
// Checked against glibc's strtold on every conversion of the
// powereq_differential program (3 * 10^8 tokens: short and long, halfway
// cases of every binade and their neighbours, subnormals, overflow
// thresholds) and on hand-worked tables (extended_test).

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

#include "extended.hpp"
#include "wide.hpp"

namespace powereq {

namespace {

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

constexpr std::int64_t most_significant_digits = 11600;
constexpr std::int64_t exponent_limit = std::int64_t{1} << 50;  // far past any answer, far from overflow

// An unsigned big integer, 32-bit limbs from the least significant.
using limbs = std::vector<std::uint32_t>;

void trim(limbs& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

void multiply_add(limbs& a, std::uint32_t factor, std::uint32_t addend) {
  std::uint64_t carry = addend;
  for (std::uint32_t& limb : a) {
    const std::uint64_t t = std::uint64_t{limb} * factor + carry;
    limb = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
  if (carry != 0) a.push_back(static_cast<std::uint32_t>(carry));
}

limbs product(const limbs& a, const limbs& b) {
  limbs r(a.size() + b.size(), 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b.size(); ++j) {
      const std::uint64_t t = std::uint64_t{a[i]} * b[j] + r[i + j] + carry;
      r[i + j] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    r[i + b.size()] = static_cast<std::uint32_t>(carry);
  }
  trim(r);
  return r;
}

// 5^k, by squaring from the top bit of k (k > 0): the last squaring, of
// half the result's limbs, is most of the work.
limbs power_of_5(std::int64_t k) {
  limbs r{5};
  for (int bit = static_cast<int>(std::bit_width(static_cast<std::uint64_t>(k))) - 2; bit >= 0; --bit) {
    r = product(r, r);
    if (((k >> bit) & 1) != 0) multiply_add(r, 5, 0);
  }
  return r;
}

std::int64_t bit_length(const limbs& a) {
  return a.empty() ? 0 : static_cast<std::int64_t>(32 * (a.size() - 1)) + std::bit_width(a.back());
}

limbs shifted_left(const limbs& a, std::int64_t bits) {
  const auto whole = static_cast<std::size_t>(bits / 32);
  const auto part = static_cast<int>(bits % 32);
  limbs r(whole, 0);
  r.reserve(whole + a.size() + 1);
  std::uint32_t carry = 0;
  for (std::uint32_t limb : a) {
    r.push_back(part == 0 ? limb : (limb << part) | carry);
    carry = part == 0 ? 0 : limb >> (32 - part);
  }
  if (carry != 0) r.push_back(carry);
  return r;
}

// The top 128 bits of a (nonzero), its top bit at bit 127, and whether a
// bit below them is 1.
detail::u128 top_bits(const limbs& a, bool& sticky) {
  const std::int64_t length = bit_length(a);
  detail::u128 w;
  for (std::int64_t i = 0; i < 128; ++i) {
    const std::int64_t bit = length - 1 - i;
    const bool one = bit >= 0 && ((a[static_cast<std::size_t>(bit / 32)] >> (bit % 32)) & 1) != 0;
    w = detail::shift_left(w, 1);
    w.low |= one ? 1 : 0;
  }
  for (std::int64_t bit = length - 129; bit >= 0 && !sticky; --bit) {
    if (bit % 32 == 31 && a[static_cast<std::size_t>(bit / 32)] == 0) {
      bit -= 31;  // a whole zero limb
      continue;
    }
    sticky = ((a[static_cast<std::size_t>(bit / 32)] >> (bit % 32)) & 1) != 0;
  }
  return w;
}

// floor(u / v) for v without leading zero limbs, v.size() >= 2, and whether
// the remainder is nonzero (Knuth, TAOCP 4.3.1, algorithm D).
limbs divide(const limbs& u, const limbs& v, bool& remainder) {
  const std::size_t n = v.size();
  if (u.size() < n) {
    remainder = !u.empty();
    return {};
  }
  const std::size_t m = u.size() - n;
  const int s = std::countl_zero(v.back());
  limbs vn = shifted_left(v, s), un = shifted_left(u, s);
  vn.resize(n);
  un.resize(u.size() + 1, 0);
  limbs q(m + 1, 0);
  constexpr std::uint64_t base = std::uint64_t{1} << 32;
  for (std::size_t j = m + 1; j-- > 0;) {
    const std::uint64_t top = (std::uint64_t{un[j + n]} << 32) | un[j + n - 1];
    std::uint64_t qhat = top / vn[n - 1], rhat = top % vn[n - 1];
    while (qhat >= base || qhat * vn[n - 2] > ((rhat << 32) | un[j + n - 2])) {
      --qhat;
      rhat += vn[n - 1];
      if (rhat >= base) break;
    }
    // un[j .. j+n] -= qhat * vn; one add-back if that went below zero.
    std::int64_t borrow = 0;
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t p = qhat * vn[i] + carry;
      carry = p >> 32;
      const std::int64_t t = std::int64_t{un[i + j]} - borrow - static_cast<std::int64_t>(p & 0xffffffffu);
      un[i + j] = static_cast<std::uint32_t>(t);
      borrow = t < 0 ? 1 : 0;
    }
    const std::int64_t t = std::int64_t{un[j + n]} - borrow - static_cast<std::int64_t>(carry);
    un[j + n] = static_cast<std::uint32_t>(t);
    if (t < 0) {
      --qhat;
      std::uint64_t c = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t sum = std::uint64_t{un[i + j]} + vn[i] + c;
        un[i + j] = static_cast<std::uint32_t>(sum);
        c = sum >> 32;
      }
      un[j + n] = static_cast<std::uint32_t>(un[j + n] + c);
    }
    q[j] = static_cast<std::uint32_t>(qhat);
  }
  remainder =
      std::any_of(un.begin(), un.begin() + static_cast<std::ptrdiff_t>(n), [](std::uint32_t x) { return x != 0; });
  trim(q);
  return q;
}

detail::u128 to_u128(const limbs& a) {  // a < 2^128
  detail::u128 w;
  for (std::size_t i = a.size(); i-- > 0;) w = {(w.high << 32) | (w.low >> 32), (w.low << 32) | a[i]};
  return w;
}

// q * 2^scale (plus a part below q's last bit when sticky), rounded.
extended from_quotient(bool negative, detail::u128 q, std::int64_t scale, bool sticky) {
  const int zeros = detail::leading_zeros(q);
  return detail::round_to_format(negative, static_cast<int>(127 - zeros + scale), detail::shift_left(q, zeros), sticky);
}

// q * 2^scale, or a value just above or just below it (nudge +1 or -1: as
// if plus or minus a positive amount below any bit), rounded; inexact says
// that the value is already above q * 2^scale by less than a unit of q.
extended nudged(bool negative, detail::u128 q, std::int64_t scale, bool inexact, int nudge) {
  if (nudge < 0 && !inexact) q = detail::subtract(q, {0, 1});
  return from_quotient(negative, q, scale, inexact || nudge != 0);
}

// D * 10^e for D below 10^19 and |e| <= 27, or false.
bool read_short(bool negative, std::uint64_t d, std::int64_t e, extended& value) {
  if (e < -27 || e > 27) return false;
  std::uint64_t five = 1;
  for (std::int64_t i = 0; i < (e < 0 ? -e : e); ++i) five *= 5;
  if (e >= 0) {
    value = from_quotient(negative, detail::multiply(d, five), e, false);
    return true;
  }
#ifdef __SIZEOF_INT128__
  // d * 2^(64 + z) / 5^-e, z putting d's top bit at 63: above 2^64.3, so
  // that the quotient has the 65 bits and the remainder the sticky bit
  // the rounding needs.
  const int z = std::countl_zero(d);
  __extension__ const unsigned __int128 n = static_cast<unsigned __int128>(d << z) << 64;
  __extension__ const unsigned __int128 q = n / five;
  const bool sticky = n % five != 0;
  value =
      from_quotient(negative, {static_cast<std::uint64_t>(q >> 64), static_cast<std::uint64_t>(q)}, e - 64 - z, sticky);
  return true;
#else
  return false;
#endif
}

// D * 10^e with D the decimal digits given (no leading zero, at least one),
// its magnitude within the format's range; or, by nudge, a value just above
// or just below it.
extended read_long(bool negative, const std::vector<char>& digits, std::int64_t e, int nudge) {
  limbs d;
  std::size_t i = 0;
  while (i < digits.size()) {
    std::uint32_t chunk = 0, scale = 1;
    for (int k = 0; k < 9 && i < digits.size(); ++k, ++i)
      chunk = chunk * 10 + static_cast<std::uint32_t>(digits[i] - '0'), scale *= 10;
    multiply_add(d, scale, chunk);
  }
  if (e >= 0) {
    if (e > 0) d = product(d, power_of_5(e));
    bool sticky = false;
    const detail::u128 w = top_bits(d, sticky);
    return nudged(negative, w, bit_length(d) - 128 + e, sticky, nudge);
  }
  // D / 10^k = D * 2^s / 5^k * 2^-(s + k), s giving a quotient of 66 or 67 bits.
  limbs five = power_of_5(-e);
  const std::int64_t s = 66 - (bit_length(d) - bit_length(five));
  if (s >= 0) {
    d = shifted_left(d, s);
  } else {
    five = shifted_left(five, -s);
  }
  if (five.size() < 2) {  // the division takes a divisor of two limbs or more: both times 2^32
    d = shifted_left(d, 32);
    five = shifted_left(five, 32);
  }
  bool remainder = false;
  const limbs q = divide(d, five, remainder);
  return nudged(negative, to_u128(q), -s + e, remainder, nudge);
}

}  // namespace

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

parse_status parse_extended(std::string_view text, extended& value) {
  if (!is_decimal_real(text)) return parse_status::not_number;
  const bool negative = text[0] == '-';
  const std::size_t start = text[0] == '+' || text[0] == '-' ? 1 : 0;
  const std::size_t exponent_at = std::min(text.find_first_of("eE"), text.size());
  const std::string_view mantissa = text.substr(start, exponent_at - start);
  std::int64_t exponent = 0;  // saturated at exponent_limit, beyond which every answer is the same
  if (exponent_at < text.size()) {
    std::size_t i = exponent_at + 1;
    const bool below = text[i] == '-';
    if (text[i] == '+' || text[i] == '-') ++i;
    for (; i < text.size(); ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), exponent_limit);
    if (below) exponent = -exponent;
  }
  // The place of each digit: the power of ten it stands for.
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const auto place = [&](std::size_t at) {
    return static_cast<std::int64_t>(point) - static_cast<std::int64_t>(at) - (at < point ? 1 : 0);
  };
  const std::size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) {
    value = extended::from_fields(negative, 0, 0);
    return parse_status::ok;
  }
  const std::size_t last = mantissa.find_last_of("123456789");
  // value in [10^(magnitude - 1), 10^magnitude)
  const std::int64_t magnitude = place(first) + 1 + exponent;
  if (magnitude > 4933) return parse_status::out_of_range;  // 10^4932 < max < 10^4933
  if (magnitude <= -4951) {                                 // below 10^-4951: under half the least subnormal
    value = extended::from_fields(negative, 0, 0);
    return parse_status::ok;
  }
  std::int64_t e = place(last) + exponent;
  extended v;
  const std::size_t count = last - first + 1 - (first < point && point < last ? 1 : 0);
  std::uint64_t d = 0;
  if (count <= 19) {
    for (std::size_t i = first; i <= last; ++i) {
      if (mantissa[i] != '.') d = d * 10 + static_cast<std::uint64_t>(mantissa[i] - '0');
    }
  }
  if (count > 19 || !read_short(negative, d, e, v)) {
    // The digits up to a bound, and the rest (not all zero: the last digit
    // is not) as one nonzero digit after them.
    const auto significant = [&](std::size_t most, std::int64_t& scale) {
      std::vector<char> digits;
      digits.reserve(std::min(count, most) + 1);
      scale = e;
      for (std::size_t i = first; i <= last; ++i) {
        if (mantissa[i] == '.') continue;
        if (digits.size() == most) {
          scale = place(i) + 1 + exponent;  // the place of the last digit kept
          break;
        }
        digits.push_back(mantissa[i]);
      }
      return digits;
    };
    bool decided = false;
    if (count > 40) {
      // Most long tokens are decided by their first 40 digits T: the value
      // is strictly between T and T + 1 at the place of the 40th, and when
      // values just above the one and just below the other round alike, so
      // does it.
      std::int64_t scale = 0;
      std::vector<char> t = significant(40, scale);
      const extended low = read_long(negative, t, scale, +1);
      std::size_t i = t.size();
      while (i > 0 && t[i - 1] == '9') t[--i] = '0';
      if (i == 0) {
        t.insert(t.begin(), '1');
      } else {
        ++t[i - 1];
      }
      const extended high = read_long(negative, t, scale, -1);
      if (identical(low, high)) v = low, decided = true;
    }
    if (!decided) {
      std::int64_t scale = 0;
      std::vector<char> digits = significant(static_cast<std::size_t>(most_significant_digits), scale);
      if (digits.size() < count) digits.push_back('1'), --scale;
      v = read_long(negative, digits, scale, 0);
    }
  }
  if (v.is_infinite()) return parse_status::out_of_range;
  value = v;
  return parse_status::ok;
}

}  // namespace powereq
