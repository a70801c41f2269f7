// Integer expressions, evaluated exactly in 128 bits by operator precedence
// over two explicit stacks (pending operators, and the values they wait
// for), not by recursion: nesting costs stack entries on the heap, at most
// one a byte of the text, never call frames, so every depth a token can
// hold is evaluated on any thread, however small its stack.
//
// Cost: linear in the text, plus a square-and-multiply per power; memory
// at most 17 bytes a byte of the text. Checked against a table of values
// and reasons, random sums of products, and nesting of every operator to
// 60,000 levels (common_test), and by the expression fuzzer.

#include "expression.hpp"

#include <optional>
#include <vector>

#include "int128.hpp"
#include "messages.hpp"

namespace numtools {

namespace {

// A pending operator, and how tightly it binds: '^' tightest (and from the
// right), then a sign, then '*', then '+' and '-'; an open parenthesis
// waits for its ')' and binds nothing.
enum class op : unsigned char { open, add, subtract, multiply, plus, minus, power };
constexpr int binding(op o) {
  switch (o) {
    case op::open: return 0;
    case op::add:
    case op::subtract: return 1;
    case op::multiply: return 2;
    case op::plus:
    case op::minus: return 3;
    case op::power: return 4;
  }
  return 0;
}

// The operators are applied in the order a left-to-right reading with the
// usual precedence applies them, so the first failure met (an overflow, a
// negative exponent, malformed text) is the one reported.
class evaluator {
 public:
  explicit evaluator(std::string_view text) : s_(text) {}

  std::optional<int128> run() {
    for (;;) {
      // An operand: its signs and open parentheses, then a number.
      for (; i_ < s_.size(); ++i_) {
        const char c = s_[i_];
        if (c == '+' || c == '-') {
          ops_.push_back(c == '-' ? op::minus : op::plus);
        } else if (c == '(') {
          ops_.push_back(op::open);
        } else {
          break;
        }
      }
      if (i_ == s_.size()) return fail(i_ == 0 ? "" : "missing number at the end");
      const auto v = number();
      if (!v) return v;
      values_.push_back(*v);
      // What follows an operand: an operator, which first applies those
      // before it that bind at least as tightly (for '^', none: it groups
      // from the right), or the end of a parenthesis or of the text.
      for (;;) {
        const char c = i_ < s_.size() ? s_[i_] : '\0';
        if (c == '^' || c == '*' || c == '+' || c == '-') {
          const op o = c == '^' ? op::power : c == '*' ? op::multiply : c == '+' ? op::add : op::subtract;
          if (o != op::power && !apply_down_to(binding(o))) return std::nullopt;
          ops_.push_back(o);
          ++i_;
          break;
        }
        if (!apply_down_to(1)) return std::nullopt;
        if (ops_.empty()) {
          if (i_ == s_.size()) return values_.back();
          return fail(c == ')' ? "unexpected ')'" : "");
        }
        if (c != ')') return fail("missing ')'");  // ops_.back() is an open parenthesis
        ops_.pop_back();
        ++i_;
      }
    }
  }
  bool overflowed() const { return overflow_; }
  const std::string& reason() const { return reason_; }

 private:
  // Applies the pending operators that bind at least `tightness`, from the
  // last one back, stopping at an open parenthesis.
  bool apply_down_to(int tightness) {
    while (!ops_.empty() && ops_.back() != op::open && binding(ops_.back()) >= tightness) {
      const op o = ops_.back();
      ops_.pop_back();
      if (!apply(o)) return false;
    }
    return true;
  }

  // One operator on the values it waits for: the last one, or the last two.
  // False when it fails.
  bool apply(op o) {
    const int128 right = values_.back();
    if (o == op::plus || o == op::minus) {
      if (o == op::minus) {
        if (right == int128_min) return overflow(), false;
        values_.back() = -right;
      }
      return true;
    }
    values_.pop_back();
    int128& left = values_.back();
    bool overflows = false;
    switch (o) {
      case op::add: overflows = add_overflow(left, right, left); break;
      case op::subtract: overflows = sub_overflow(left, right, left); break;
      case op::multiply: overflows = mul_overflow(left, right, left); break;
      default: {  // op::power
        if (right < 0) return fail("negative exponent"), false;
        const auto p = power(left, right);
        if (!p) return false;
        left = *p;
      }
    }
    if (overflows) overflow();
    return !overflows;
  }

  // The decimal digits at i_: how many.
  std::size_t skip_digits() {
    const std::size_t start = i_;
    while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
    return i_ - start;
  }

  bool at_exponent() const { return i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E'); }

  // digits, or with e-notation: a mantissa of digits with a point anywhere
  // (1.5, 5., .5) and ('e' | 'E') [ '+' | '-' ] digits. A point with no
  // exponent is a fraction, refused.
  std::optional<int128> number() {
    const std::size_t start = i_;
    std::size_t digits = skip_digits();
    const bool point = i_ < s_.size() && s_[i_] == '.';
    if (point) ++i_, digits += skip_digits();
    if (digits == 0) return fail(start == 0 || s_[start] == '.' ? "" : "missing number before " + shown(start));
    const std::string_view mantissa = s_.substr(start, i_ - start);
    if (!at_exponent()) {
      if (point) return fail("");  // a plain fraction
      int128 value = 0;
      for (const char c : mantissa) {
        if (mul_overflow(value, 10, value) || add_overflow(value, c - '0', value)) {
          return overflow();
        }
      }
      return value;
    }
    ++i_;
    bool negative = false;
    if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) negative = s_[i_++] == '-';
    const std::size_t exponent_start = i_;
    if (skip_digits() == 0) return fail("missing exponent after 'e'");
    return scaled(mantissa, s_.substr(exponent_start, i_ - exponent_start), negative);
  }

  // The value of a mantissa times ten to a signed exponent, decided by the
  // value alone: 1e-0 is 1, 1.000e0 is 1, 0e<any digits> is 0, 10e-1 is 1.
  std::optional<int128> scaled(std::string_view mantissa, std::string_view exponent_digits, bool negative) {
    // The mantissa's significant digits and the power of ten they take.
    // An exponent past 2^40 decides as well as its exact value would: the
    // mantissa has fewer than 2^17 digits.
    std::int64_t exponent = 0;
    for (const char c : exponent_digits) exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1LL << 40);
    negative = negative && exponent != 0;  // 1e-0 is 1e0
    if (negative) exponent = -exponent;
    const std::size_t point = mantissa.find('.');
    if (point != mantissa.npos) exponent -= static_cast<std::int64_t>(mantissa.size() - point - 1);
    std::size_t first = 0, last = mantissa.size();
    while (first < last && (mantissa[first] == '0' || mantissa[first] == '.')) ++first;
    while (last > first && (mantissa[last - 1] == '0' || mantissa[last - 1] == '.')) {
      if (mantissa[--last] == '0') ++exponent;
    }
    if (first == last) return 0;
    if (exponent < 0) return fail(negative ? "negative exponent" : "not a whole number");
    int128 value = 0;
    for (const char c : mantissa.substr(first, last - first)) {
      if (c == '.') continue;
      if (mul_overflow(value, 10, value) || add_overflow(value, c - '0', value)) {
        return overflow();
      }
    }
    if (exponent > 38) return overflow();  // the value is at least 10^39
    const auto ten = power(10, exponent);
    if (!ten || mul_overflow(value, *ten, value)) return overflow();
    return value;
  }

  // base^e for e >= 0, by squaring; 0^0 = 1. Past e = 127 only a base of
  // 0, 1 or -1 has a power that fits: 0, 1, or -1 when e is odd.
  std::optional<int128> power(int128 base, int128 e) {
    if (e > 127) {
      if (base == 0 || base == 1) return base;
      if (base == -1) return is_odd(e) ? base : int128{1};
      return overflow();
    }
    int128 result = 1;
    for (auto n = static_cast<std::int64_t>(e); n > 0;) {
      if ((n & 1) != 0 && mul_overflow(result, base, result)) return overflow();
      n >>= 1;
      // A square is taken only when a later bit multiplies it in, so its
      // overflow is the result's.
      if (n > 0 && mul_overflow(base, base, base)) return overflow();
    }
    return result;
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  std::string shown(std::size_t at) const { return quoted(s_.substr(at, 1)); }

  // The first failure is the one reported.
  std::nullopt_t fail(std::string why) {
    if (!failed_) failed_ = true, reason_ = std::move(why);
    return std::nullopt;
  }
  std::nullopt_t overflow() {
    overflow_ = true;
    return fail("");
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::vector<op> ops_;
  std::vector<int128> values_;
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
