#include "expression.hpp"

#include <optional>

namespace numtools {

namespace {

__extension__ using int128 = __int128;
__extension__ using uint128 = unsigned __int128;
constexpr int128 int128_max = static_cast<int128>((uint128{1} << 127) - 1);
constexpr int128 int128_min = -int128_max - 1;

// A recursive-descent evaluator over the text; the first failure stops it.
class evaluator {
 public:
  explicit evaluator(std::string_view text) : s_(text) {}

  std::optional<int128> run() {
    const auto v = sum();
    if (v && i_ != s_.size()) fail(s_[i_] == ')' ? "unexpected ')'" : "");
    return failed_ ? std::nullopt : v;
  }
  bool overflowed() const { return overflow_; }
  const std::string& reason() const { return reason_; }

 private:
  std::optional<int128> sum() {
    auto v = product();
    while (v && i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) {
      const char op = s_[i_++];
      const auto r = product();
      if (!r) return r;
      if (op == '+' ? __builtin_add_overflow(*v, *r, &*v) : __builtin_sub_overflow(*v, *r, &*v)) return overflow();
    }
    return v;
  }

  std::optional<int128> product() {
    auto v = signed_power();
    while (v && i_ < s_.size() && s_[i_] == '*') {
      ++i_;
      const auto r = signed_power();
      if (!r) return r;
      if (__builtin_mul_overflow(*v, *r, &*v)) return overflow();
    }
    return v;
  }

  std::optional<int128> signed_power() {
    if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) {
      const char sign = s_[i_++];
      auto v = signed_power();
      if (v && sign == '-') {
        if (*v == int128_min) return overflow();
        *v = -*v;
      }
      return v;
    }
    auto base = primary();
    if (!base || i_ == s_.size() || s_[i_] != '^') return base;
    ++i_;
    const auto e = signed_power();
    if (!e) return e;
    if (*e < 0) return fail("negative exponent");
    return power(*base, *e);
  }

  std::optional<int128> primary() {
    if (i_ == s_.size()) return fail(i_ == 0 ? "" : "missing number at the end");
    if (s_[i_] == '(') {
      ++i_;
      auto v = sum();
      if (!v) return v;
      if (i_ == s_.size() || s_[i_] != ')') return fail("missing ')'");
      ++i_;
      return v;
    }
    return number();
  }

  // The decimal digits at i_, appended to `value`: how many, or -1 when the
  // value leaves 128 bits.
  int digits(int128& value) {
    int n = 0;
    for (; i_ < s_.size() && is_digit(s_[i_]); ++i_, ++n) {
      if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, s_[i_] - '0', &value)) return -1;
    }
    return n;
  }

  bool at_exponent() const { return i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E'); }

  // digits [. digits] [e [+] digits]
  std::optional<int128> number() {
    int128 mantissa = 0;
    const std::size_t start = i_;
    const int whole = digits(mantissa);
    if (whole < 0) return overflow();
    if (whole == 0) return fail(start == 0 || s_[start] == '.' ? "" : "missing number before " + shown(start));
    int scale = 0;  // digits after the point
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if ((scale = digits(mantissa)) < 0) return overflow();
      if (!at_exponent()) return fail("");  // a plain fraction
    }
    if (!at_exponent()) return mantissa;
    ++i_;
    if (i_ < s_.size() && s_[i_] == '-') return fail("negative exponent");
    if (i_ < s_.size() && s_[i_] == '+') ++i_;
    int128 exponent = 0;
    const int exponent_digits = digits(exponent);
    if (exponent_digits < 0) return overflow();
    if (exponent_digits == 0) return fail("missing exponent after 'e'");
    if (mantissa == 0) return mantissa;  // 0e999999, whose power of ten would overflow
    if (exponent < scale) {
      // Whole only if the dropped digits are zeros: 1.50e1 is 15.
      for (int128 k = exponent; k < scale; ++k) {
        if (mantissa % 10 != 0) return fail("not a whole number");
        mantissa /= 10;
      }
      return mantissa;
    }
    const auto ten = power(10, exponent - scale);
    if (!ten) return ten;
    if (__builtin_mul_overflow(mantissa, *ten, &mantissa)) return overflow();
    return mantissa;
  }

  // base^e for e >= 0, by squaring; 0^0 = 1.
  std::optional<int128> power(int128 base, int128 e) {
    int128 result = 1;
    while (e > 0) {
      if ((e & 1) != 0 && __builtin_mul_overflow(result, base, &result)) return overflow();
      e >>= 1;
      // A square is taken only when a later bit multiplies it in, so its
      // overflow is the result's.
      if (e > 0 && __builtin_mul_overflow(base, base, &base)) return overflow();
    }
    return result;
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  std::string shown(std::size_t at) const { return std::string("'") + s_[at] + "'"; }

  std::optional<int128> fail(std::string why) {
    if (!failed_) failed_ = true, reason_ = std::move(why);
    return std::nullopt;
  }
  std::optional<int128> overflow() {
    overflow_ = true;
    return fail("");
  }

  std::string_view s_;
  std::size_t i_ = 0;
  bool failed_ = false, overflow_ = false;
  std::string reason_;
};

}  // namespace

expression_result evaluate(std::string_view text, std::int64_t& value, std::int64_t lowest, std::int64_t highest) {
  evaluator e(text);
  const auto v = e.run();
  if (e.overflowed()) return {expression_result::out_of_range, {}};
  // Text with no digit at all ("-", "abc") is no attempt at an expression.
  if (!v) return {expression_result::not_integer, text.find_first_of("0123456789") == text.npos ? "" : e.reason()};
  if (*v < lowest || *v > highest) return {expression_result::out_of_range, {}};
  value = static_cast<std::int64_t>(*v);
  return {};
}

}  // namespace numtools
