#pragma once
// The x87 double-extended format as a value of its own, computed with
// integers alone: a sign, a 15-bit biased exponent and a 64-bit significand
// whose integer bit is explicit. It has what powereq needs: the correctly
// rounded reading of a decimal real, the product and the sum rounded to
// nearest-even as the x87 gives them at 64-bit precision, and the exact
// equality. On targets whose long double is another format, powereq's
// answer is computed with it; on x86 it is checked against the hardware.
//
// Encodings (exponent field e, significand m):
//   e = 0, m = 0              a zero
//   e = 0, m < 2^63           a subnormal, m * 2^-16445
//   0 < e < 32767, m >= 2^63  a normal number, m * 2^(e - 16383 - 63)
//   e = 32767, m = 2^63       an infinity
//   e = 32767, m > 2^63       a NaN (bit 62 set: quiet)
// The operations never make any other. One read from bits (from_fields) is
// taken as the x87 takes it: a pseudo-denormal (e = 0, m >= 2^63) is the
// number it stands for, and an unnormal (0 < e, m < 2^63) or a pseudo-NaN or
// pseudo-infinity (e = 32767, m < 2^63) is an invalid operand: a NaN.

#include <cstdint>
#include <string_view>

#include "numtools/powereq.hpp"

namespace powereq {

class extended {
 public:
  static constexpr std::uint16_t max_exponent = 0x7fff;  // the field of infinities and NaNs
  static constexpr int bias = 16383;
  static constexpr std::uint64_t integer_bit = std::uint64_t{1} << 63;
  static constexpr std::uint64_t quiet_bit = std::uint64_t{1} << 62;

  constexpr extended() = default;  // +0
  static constexpr extended from_fields(bool negative, std::uint16_t exponent, std::uint64_t significand) {
    extended x;
    x.negative_ = negative, x.exponent_ = static_cast<std::uint16_t>(exponent & max_exponent);
    x.significand_ = significand;
    return x;
  }
  static constexpr extended infinity(bool negative) { return from_fields(negative, max_exponent, integer_bit); }
  // The NaN that an invalid operation gives on the x87 (the "real indefinite").
  static constexpr extended default_nan() { return from_fields(true, max_exponent, integer_bit | quiet_bit); }

  // Exact: every int64 and every double is an extended value.
  static extended from_int64(std::int64_t v);
  static extended from_double(double v);

  constexpr bool negative() const { return negative_; }
  constexpr std::uint16_t exponent() const { return exponent_; }
  constexpr std::uint64_t significand() const { return significand_; }

  constexpr bool is_nan() const {
    return (exponent_ == max_exponent && significand_ != integer_bit) || (exponent_ != 0 && significand_ < integer_bit);
  }
  constexpr bool is_infinite() const { return exponent_ == max_exponent && significand_ == integer_bit; }
  constexpr bool is_zero() const { return exponent_ == 0 && significand_ == 0; }

  // Rounded to nearest, ties to even, at 64 bits with the format's exponent
  // range: gradual underflow to the subnormals, overflow to an infinity,
  // inf - inf and 0 * inf a NaN, a NaN operand passed on (quieted), an exact
  // zero sum +0 unless both operands are -0.
  friend extended operator*(extended a, extended b);
  friend extended operator+(extended a, extended b);

  // IEEE equality: +0 == -0, and a NaN equals nothing, itself included.
  friend bool operator==(extended a, extended b);

  // The same encoding, field for field (so a NaN is identical to itself).
  friend constexpr bool identical(extended a, extended b) {
    return a.negative_ == b.negative_ && a.exponent_ == b.exponent_ && a.significand_ == b.significand_;
  }

 private:
  bool negative_ = false;
  std::uint16_t exponent_ = 0;
  std::uint64_t significand_ = 0;
};

// Whether text is a decimal real of powereq's grammar (below).
bool is_decimal_real(std::string_view text);

// A decimal real of powereq's grammar, [+-]? (D+ (. D*)? | . D+) ([eE] [+-]? D+)?,
// rounded to the nearest extended value (ties to even), exactly, however
// many digits it has: out_of_range at or past the largest finite value plus
// half a unit in its last place, through the subnormals to zero below. On
// ok, value holds it; otherwise value is unchanged.
parse_status parse_extended(std::string_view text, extended& value);

// powereq's answer computed with extended values: for n = 1, 2, 3 the first
// with a^n + b^n == c^n, where x^1 is x, x^2 is x * x and x^3 is
// (x * x) * x, each product and the sum rounded once, as the x87 and the C
// library's powl give them; or -1.
int smallest_exponent_in_software(extended a, extended b, extended c);

#if NUMTOOLS_LONG_DOUBLE_IS_X87
// The hardware's value, bit for bit, and back.
extended from_long_double(long double v);
long double to_long_double(extended x);
#endif

}  // namespace powereq
