// The arithmetic of powereq's extended values (extended.hpp): the product
// and the sum of two, each rounded once to nearest-even at 64 bits within
// the x87 format's exponent range, their IEEE equality, powereq's answer
// from them, and the exact conversions from int64, double and (on x87
// targets) long double.
//
// Method: a finite operand is unpacked to a 64-bit significand with its top
// bit set and an unbounded exponent (subnormals normalised); the product is
// the exact 128-bit one, the sum is formed in 128 bits with the bits shifted
// out of the smaller operand kept as a sticky bit, and one rounding step
// takes either to the format: to the 64-bit grid for a normal result, to the
// subnormal grid below it (a single rounding, as the x87 does with underflow
// masked), to an infinity past the largest finite value.
//
// Cost: a few dozen integer operations per product or sum; no memory.
// Checked against the x87 itself (extended_test, the powereq_differential
// program on 10^8 random triples of every class, each product, sum and
// answer compared bit for bit), and on hand-worked ties, subnormal
// boundaries, overflow thresholds, signed zeros and NaNs.

#include "extended.hpp"

#include <bit>
#include <cstring>

#include "wide.hpp"

namespace powereq {

namespace {

constexpr int min_normal_exponent = 1 - extended::bias;  // 2^-16382

// A finite nonzero value as significand * 2^(exponent - 63), the
// significand's top bit set.
struct unpacked {
  bool negative;
  int exponent;
  std::uint64_t significand;
};

unpacked unpack(extended x) {
  const std::uint64_t m = x.significand();
  if (x.exponent() != 0) return {x.negative(), x.exponent() - extended::bias, m};
  // A subnormal, or a pseudo-denormal (top bit set), which is the number
  // the same significand has at the least normal exponent.
  const int shift = std::countl_zero(m);
  return {x.negative(), min_normal_exponent - shift, m << shift};
}

}  // namespace

extended detail::round_to_format(bool negative, int exponent, detail::u128 w, bool sticky) {
  int biased = exponent + extended::bias;
  if (biased <= 0) {
    // Below the normals: the significand is w >> 64 at the least exponent,
    // less a further shift for every binade below it.
    const int shift = 1 - biased;
    w = detail::shift_right_sticky(w, shift > 129 ? 129 : shift, sticky);
    biased = 0;
  }
  const bool half = (w.low >> 63) != 0;
  const bool beyond = (w.low << 1) != 0 || sticky;
  std::uint64_t m = w.high;
  if (half && (beyond || (m & 1) != 0)) {
    ++m;
    if (m == 0) {  // carried out of a normal significand: the next binade
      m = extended::integer_bit;
      ++biased;
    }
  }
  if (biased == 0 && m >= extended::integer_bit) biased = 1;  // a subnormal rounded up to the least normal
  if (biased >= extended::max_exponent) return extended::infinity(negative);
  return extended::from_fields(negative, static_cast<std::uint16_t>(biased), m);
}

namespace {

// An operand the x87 refuses as invalid: an unnormal, a pseudo-NaN or a
// pseudo-infinity (an exponent but no integer bit).
bool is_unsupported(extended x) { return x.exponent() != 0 && x.significand() < extended::integer_bit; }

bool is_signaling(extended x) { return x.is_nan() && (x.significand() & extended::quiet_bit) == 0; }

extended quieted(extended x) {
  return extended::from_fields(x.negative(), x.exponent(), x.significand() | extended::quiet_bit);
}

// The NaN an operation with a NaN or unsupported operand gives, as the x87
// chooses it: the default NaN for an unsupported operand; of two NaNs, a
// quiet one before a signaling one, then the larger significand, then the
// positive one; the NaN made quiet.
extended nan_result(extended a, extended b) {
  if (is_unsupported(a) || is_unsupported(b)) return extended::default_nan();
  if (!b.is_nan()) return quieted(a);
  if (!a.is_nan()) return quieted(b);
  if (is_signaling(a) != is_signaling(b)) return quieted(is_signaling(a) ? b : a);
  if (a.significand() != b.significand()) return quieted(a.significand() > b.significand() ? a : b);
  return quieted(a.negative() ? b : a);
}

}  // namespace

extended operator*(extended a, extended b) {
  if (a.is_nan() || b.is_nan()) return nan_result(a, b);
  const bool negative = a.negative() != b.negative();
  if (a.is_infinite() || b.is_infinite()) {
    if (a.is_zero() || b.is_zero()) return extended::default_nan();
    return extended::infinity(negative);
  }
  if (a.is_zero() || b.is_zero()) return extended::from_fields(negative, 0, 0);
  const unpacked x = unpack(a), y = unpack(b);
  // The product of the significands is in [2^126, 2^128).
  detail::u128 p = detail::multiply(x.significand, y.significand);
  int exponent = x.exponent + y.exponent + 1;
  if ((p.high >> 63) == 0) {
    p = detail::shift_left(p, 1);
    --exponent;
  }
  return detail::round_to_format(negative, exponent, p, false);
}

extended operator+(extended a, extended b) {
  if (a.is_nan() || b.is_nan()) return nan_result(a, b);
  if (a.is_infinite() || b.is_infinite()) {
    if (a.is_infinite() && b.is_infinite() && a.negative() != b.negative()) return extended::default_nan();
    return a.is_infinite() ? a : b;
  }
  if (b.is_zero()) {
    // -0 + -0 is -0; +0 with either zero is +0; x + 0 is x, exactly.
    if (a.is_zero()) return extended::from_fields(a.negative() && b.negative(), 0, 0);
    const unpacked x = unpack(a);  // a itself, a pseudo-denormal in the encoding of its value
    return detail::round_to_format(x.negative, x.exponent, {x.significand, 0}, false);
  }
  if (a.is_zero()) return b + a;
  unpacked x = unpack(a), y = unpack(b);
  if (x.exponent < y.exponent || (x.exponent == y.exponent && x.significand < y.significand)) std::swap(x, y);
  // |x| >= |y|: both as 128-bit significands at x's exponent, y's bits below
  // the last one kept as a sticky bit.
  bool sticky = false;
  const int distance = x.exponent - y.exponent;
  const detail::u128 wx{x.significand, 0};
  const detail::u128 wy = detail::shift_right_sticky({y.significand, 0}, distance > 129 ? 129 : distance, sticky);
  int exponent = x.exponent;
  detail::u128 s;
  if (x.negative == y.negative) {
    bool carry = false;
    s = detail::add(wx, wy, carry);
    if (carry) {  // in [2^128, 2^129): one bit down, the bit out sticky
      s = detail::shift_right_sticky(s, 1, sticky);
      s.high |= extended::integer_bit;
      ++exponent;
    }
  } else {
    // The part of y below the window makes the difference smaller by less
    // than one unit of its last bit: one unit less, and the rest sticky.
    s = detail::subtract(wx, wy);
    if (sticky) s = detail::subtract(s, {0, 1});
    if (s.high == 0 && s.low == 0 && !sticky) return {};  // exact cancellation: +0
    const int shift = detail::leading_zeros(s);
    s = detail::shift_left(s, shift);
    exponent -= shift;
  }
  return detail::round_to_format(x.negative, exponent, s, sticky);
}

bool operator==(extended a, extended b) {
  if (a.is_nan() || b.is_nan()) return false;
  if (a.is_zero() && b.is_zero()) return true;
  if (a.negative() != b.negative() || a.is_zero() || b.is_zero()) return false;
  if (a.is_infinite() || b.is_infinite()) return a.is_infinite() && b.is_infinite();
  const unpacked x = unpack(a), y = unpack(b);  // a pseudo-denormal equals the normal it stands for
  return x.exponent == y.exponent && x.significand == y.significand;
}

extended extended::from_int64(std::int64_t v) {
  if (v == 0) return {};
  const bool negative = v < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  const int shift = std::countl_zero(magnitude);
  return from_fields(negative, static_cast<std::uint16_t>(bias + 63 - shift), magnitude << shift);
}

extended extended::from_double(double v) {
  static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559);
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const bool negative = (bits >> 63) != 0;
  const auto field = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (field == 0x7ff) {  // an infinity, or a NaN keeping its payload's top bits
    return from_fields(negative, max_exponent, integer_bit | (fraction << 11));
  }
  if (field == 0) {  // zero or subnormal: fraction * 2^-1074
    if (fraction == 0) return from_fields(negative, 0, 0);
    const int shift = std::countl_zero(fraction);
    return from_fields(negative, static_cast<std::uint16_t>(bias + 63 - shift - 1074), fraction << shift);
  }
  return from_fields(negative, static_cast<std::uint16_t>(field - 1023 + bias), integer_bit | (fraction << 11));
}

int smallest_exponent_in_software(extended a, extended b, extended c) {
  if (a + b == c) return 1;
  const extended a2 = a * a, b2 = b * b, c2 = c * c;
  if (a2 + b2 == c2) return 2;
  if (a2 * a + b2 * b == c2 * c) return 3;
  return -1;
}

#if NUMTOOLS_LONG_DOUBLE_IS_X87
// The x87 format in memory: the significand in the low 8 bytes, then the
// sign and exponent in 2 (little-endian, as on every x87 target).
extended from_long_double(long double v) {
  unsigned char raw[sizeof(long double)];
  std::memcpy(raw, &v, sizeof raw);
  std::uint64_t m = 0;
  std::uint16_t sign_exponent = 0;
  std::memcpy(&m, raw, 8);
  std::memcpy(&sign_exponent, raw + 8, 2);
  return extended::from_fields((sign_exponent >> 15) != 0, static_cast<std::uint16_t>(sign_exponent & 0x7fff), m);
}

long double to_long_double(extended x) {
  unsigned char raw[sizeof(long double)] = {};
  const std::uint64_t m = x.significand();
  const auto sign_exponent = static_cast<std::uint16_t>(x.exponent() | (x.negative() ? 0x8000 : 0));
  std::memcpy(raw, &m, 8);
  std::memcpy(raw + 8, &sign_exponent, 2);
  long double v;
  std::memcpy(&v, raw, sizeof v);
  return v;
}
#endif

}  // namespace powereq
