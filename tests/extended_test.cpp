// powereq's software path (extended.hpp): the reading of decimal reals and
// the arithmetic on hand-worked edge cases, checked against glibc's strtold
// and the x87 as well where long double is that format; the two paths step by step on seeded
// random triples of every class; the hardware path under a 53-bit precision
// control word; the library's overloads for text, double and integers.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "extended.hpp"
#include "powereq_triples.hpp"
#if NUMTOOLS_LONG_DOUBLE_IS_X87
#include "powereq_compare.hpp"
#include "x87_control.hpp"
#endif

namespace {

using powereq::extended;
using powereq::parse_status;
using powereq_testing::exact_decimal;

constexpr std::uint64_t top = std::uint64_t{1} << 63, all = ~std::uint64_t{0};

extended value(bool negative, std::uint16_t exponent, std::uint64_t significand) {
  return extended::from_fields(negative, exponent, significand);
}
extended read(const std::string& token) {
  extended v = value(true, 0x1234, 0x5678);  // must be overwritten
  EXPECT_EQ(powereq::parse_extended(token, v), parse_status::ok) << token.substr(0, 60);
  return v;
}
// The parts one after the other (appended: GCC 12 at -O3 warns wrongly of
// the copies that "text" + std::string makes).
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s.append(p);
  return s;
}
std::string fields(extended x) {
  return std::to_string(x.negative()) + " " + std::to_string(x.exponent()) + " " + std::to_string(x.significand());
}
#define EXPECT_IDENTICAL(a, b) EXPECT_TRUE(identical(a, b)) << fields(a) << " vs " << fields(b)

// Exact decimals of the format's edges.
const std::string largest = exact_decimal(false, 0, all, 16383 - 63);
const std::string overflow_threshold = exact_decimal(false, 1, all, 16383 - 64);  // largest + half a unit
const std::string least = exact_decimal(false, 0, 1, -16445);
const std::string half_least = exact_decimal(false, 0, 1, -16446);
// "D e-X" with a digit 1 appended: the value plus a little.
std::string plus_a_little(const std::string& exact) {
  const auto e = exact.find('e');
  if (e == std::string::npos) return exact + ".1";
  return exact.substr(0, e) + "1e-" + std::to_string(std::stoll(exact.substr(e + 2)) + 1);
}

TEST(ParseExtended, RoundsHandWorkedCasesToNearestEven) {
  const std::string tie_up = exact_decimal(false, 1, 3, -64);  // 1 + 3 * 2^-64: between ...01 and ...10
  struct row {
    std::string token;
    extended expected;
  } rows[] = {
      {"1", value(false, 0x3fff, top)},
      {"-2.5e0", value(true, 0x4000, top | top >> 2)},
      {".5", value(false, 0x3ffe, top)},
      {"5.", value(false, 0x4001, 0xa000000000000000)},
      {"0.1", value(false, 0x3ffb, 0xcccccccccccccccd)},
      {"+000123.4500e-2", read("1.2345")},
      {"-0", value(true, 0, 0)},
      {"0e999999999999", value(false, 0, 0)},
      {"-.000e-99999999999999999999999", value(true, 0, 0)},
      {"18446744073709551615", value(false, 0x3fff + 63, all)},
      {"18446744073709551616", value(false, 0x3fff + 64, top)},
      {"18446744073709551617", value(false, 0x3fff + 64, top)},      // a tie, to even
      {"18446744073709551619", value(false, 0x3fff + 64, top | 2)},  // a tie, to even
      {"18446744073709551617.00000000001", value(false, 0x3fff + 64, top | 1)},
      {exact_decimal(false, 1, 1, -64), value(false, 0x3fff, top)},  // 1 + 2^-64: a tie, to even
      {tie_up, value(false, 0x3fff, top | 2)},
      {plus_a_little(exact_decimal(false, 1, 1, -64)), value(false, 0x3fff, top | 1)},
      {largest, value(false, 0x7ffe, all)},
      {"1.18973149535723176502e+4932", value(false, 0x7ffe, all)},
      {overflow_threshold.substr(0, 30) + "e" + std::to_string(overflow_threshold.size() - 30),
       value(false, 0x7ffe, all)},
      {exact_decimal(false, 0, 1, -16382), value(false, 1, top)},            // the least normal
      {exact_decimal(false, 0, all, -16446), value(false, 1, top)},          // a tie below it, to even: up
      {exact_decimal(false, 0, top - 1, -16445), value(false, 0, top - 1)},  // the largest subnormal
      {least, value(false, 0, 1)},
      {half_least, value(false, 0, 0)},  // a tie, to even: zero
      {joined({"-", plus_a_little(half_least)}), value(true, 0, 1)},
      {exact_decimal(false, 0, 3, -16446), value(false, 0, 2)},  // 1.5 units: a tie, to even
      {"1e-4951", value(false, 0, 0)},
      {"3.6e-4951", value(false, 0, 1)},
      {joined({"1e", std::string(5000, '0'), "5"}), value(false, 0x3fff + 16, 100000ull << 47)},
      {joined({"0.", std::string(4000, '0'), "1e4002"}), value(false, 0x4002, 0xa000000000000000)},
      {joined({"1", std::string(20000, '0'), "e-20000"}), value(false, 0x3fff, top)},
  };
  for (const auto& r : rows) {
    EXPECT_IDENTICAL(read(r.token), r.expected) << r.token.substr(0, 60);
#if NUMTOOLS_LONG_DOUBLE_IS_X87 && defined(__GLIBC__)
    long double hard = 0;
    EXPECT_EQ(powereq_testing::read_by_strtold(r.token, hard), parse_status::ok);
    EXPECT_IDENTICAL(powereq::from_long_double(hard), r.expected) << "strtold: " << r.token.substr(0, 60);
#endif
  }
}

// A tie decided by a digit past the 11,600 the reading keeps, and halfway
// cases of the subnormals, the longest of all (11,515 digits).
TEST(ParseExtended, DigitsPastTheBoundStillDecideTies) {
  const std::string tie = exact_decimal(false, 1, 1, -64);  // 1 + 2^-64
  const std::string digits = tie.substr(0, tie.find('e'));
  const std::string zeros(30000, '0');
  EXPECT_IDENTICAL(read(digits + zeros + "e-" + std::to_string(64 + zeros.size())), value(false, 0x3fff, top));
  EXPECT_IDENTICAL(read(digits + zeros + "1e-" + std::to_string(65 + zeros.size())), value(false, 0x3fff, top | 1));
  const std::string longest = exact_decimal(false, 1, all, -16446);  // (2^65 - 1) * 2^-16446, a tie
  const std::string longest_digits = longest.substr(0, longest.find('e'));
  EXPECT_EQ(longest_digits.size(), 11515u);
  EXPECT_IDENTICAL(read(longest), value(false, 2, top));  // ...ff.8 rounds up, to 2^64 units
  const std::string below = longest_digits.substr(0, 11514) + "4999999999e-" + std::to_string(16446 + 9);
  EXPECT_IDENTICAL(read(below), value(false, 1, all));
}

TEST(ParseExtended, RefusesWhatIsNoRealAndWhatRoundsToInfinity) {
  extended v = value(false, 7, 7);
  for (const std::string t :
       {"", "+", "-", ".", "e5", "1e", "1e+", "1.2.3", "--1", "0x1", "inf", "nan", " 1", "1 ", "1,5", "1e5.0", "١"}) {
    EXPECT_EQ(powereq::parse_extended(t, v), parse_status::not_number) << t;
  }
  for (const std::string& t : {overflow_threshold, joined({"-", overflow_threshold}), plus_a_little(overflow_threshold),
                               std::string("1e4933"), std::string("1.2e4932"), std::string("1e99999999999999999999"),
                               joined({"0.", std::string(10000, '0'), "1e10000", std::string(6, '9')})}) {
    EXPECT_EQ(powereq::parse_extended(t, v), parse_status::out_of_range) << t.substr(0, 60);
  }
  EXPECT_IDENTICAL(v, value(false, 7, 7));
}

TEST(ExtendedArithmetic, HandWorkedCases) {
  const extended one = value(false, 0x3fff, top), zero = value(false, 0, 0), minus_zero = value(true, 0, 0);
  const extended inf = extended::infinity(false), minus_inf = extended::infinity(true);
  const extended max = value(false, 0x7ffe, all), least_normal = value(false, 1, top);
  const extended tiny = value(false, 0, 1), half = value(false, 0x3ffe, top);
  const extended nan = extended::default_nan();
  struct row {
    extended a, b, sum, product;
  } rows[] = {
      {one, value(false, 0x3fff - 64, top), one, value(false, 0x3fff - 64, top)},  // 1 + 2^-64: a tie, to even
      {value(false, 0x3fff, top | 1), value(false, 0x3fff - 64, top), value(false, 0x3fff, top | 2),
       value(false, 0x3fff - 64, top | 1)},
      {one, value(true, 0x3fff, top), zero, value(true, 0x3fff, top)},  // x + -x is +0
      {minus_zero, minus_zero, minus_zero, zero},
      {zero, minus_zero, zero, minus_zero},
      {tiny, minus_zero, tiny, minus_zero},
      {inf, minus_inf, nan, minus_inf},
      {inf, one, inf, inf},
      {zero, inf, inf, nan},
      {max, max, inf, inf},
      {max, value(false, 0x7ffe - 64, top), inf, inf},  // max + half a unit: a tie, to even
      {max, value(true, 0x7ffe - 64, top), value(false, 0x7ffe, all - 1), minus_inf},  // a tie, to even: down
      {tiny, half, half, zero},  // half the least subnormal: a tie, to even
      {value(false, 0, 3), half, value(false, 0x3ffe, top), value(false, 0, 2)},  // 1.5 units: to even
      {value(false, 0, 3), value(false, 0x3ffe, top | top >> 1), value(false, 0x3ffe, top | top >> 1),
       value(false, 0, 2)},
      {least_normal, value(true, 0, 1), value(false, 0, top - 1), value(true, 0, 0)},
      {value(false, 0, top - 1), tiny, least_normal, zero},
      {least_normal, value(false, 0x3ffe, all), value(false, 0x3ffe, all), least_normal},  // 1 - 2^-64 times: a tie, up
      {value(false, 0x3fff - 8223, top), value(false, 0x3fff - 8223, top), value(false, 0x3fff - 8222, top), zero},
      {value(false, 0x3fff - 8223, top | top >> 1), value(false, 0x3fff - 8223, top),
       value(false, 0x3fff - 8222, top | top >> 2), value(false, 0, 1)},
  };
  for (const auto& r : rows) {
    EXPECT_IDENTICAL(r.a + r.b, r.sum);
    EXPECT_IDENTICAL(r.b + r.a, r.sum);
    EXPECT_IDENTICAL(r.a * r.b, r.product);
    EXPECT_IDENTICAL(r.b * r.a, r.product);
#if NUMTOOLS_LONG_DOUBLE_IS_X87
    const long double x = powereq::to_long_double(r.a), y = powereq::to_long_double(r.b);
    EXPECT_IDENTICAL(powereq::from_long_double(x + y), r.sum) << "x87";
    EXPECT_IDENTICAL(powereq::from_long_double(x * y), r.product) << "x87";
#endif
  }
  EXPECT_TRUE(zero == minus_zero);
  EXPECT_FALSE(nan == nan);
  EXPECT_FALSE(nan + one == nan + one);
  EXPECT_TRUE((nan + one).is_nan());
  EXPECT_TRUE(inf == inf);
  EXPECT_FALSE(inf == minus_inf);
  EXPECT_FALSE(tiny == zero);
  EXPECT_TRUE(value(false, 0, top) == least_normal);  // a pseudo-denormal is the number it stands for
  EXPECT_FALSE(value(false, 0x3fff, top >> 1) == value(false, 0x3fff, top >> 1));  // an unnormal: invalid
}

TEST(ExtendedConversions, IntegersAndDoublesAreExact) {
  EXPECT_IDENTICAL(extended::from_int64(INT64_MIN), value(true, 0x3fff + 63, top));
  EXPECT_IDENTICAL(extended::from_int64(INT64_MAX), value(false, 0x3fff + 62, all << 1));
  EXPECT_IDENTICAL(extended::from_int64(-5), value(true, 0x4001, 0xa000000000000000));
  EXPECT_IDENTICAL(extended::from_int64(0), value(false, 0, 0));
  EXPECT_IDENTICAL(extended::from_double(0.1), read(exact_decimal(false, 0, 3602879701896397, -55)));
  EXPECT_IDENTICAL(extended::from_double(-0.0), value(true, 0, 0));
  EXPECT_IDENTICAL(extended::from_double(std::numeric_limits<double>::denorm_min()),
                   read(exact_decimal(false, 0, 1, -1074)));
  EXPECT_IDENTICAL(extended::from_double(std::numeric_limits<double>::max()),
                   read(exact_decimal(false, 0, (1ull << 53) - 1, 971)));
  EXPECT_IDENTICAL(extended::from_double(-std::numeric_limits<double>::infinity()), extended::infinity(true));
  EXPECT_TRUE(extended::from_double(std::numeric_limits<double>::quiet_NaN()).is_nan());
}

TEST(SmallestExponentOverloads, AnswerFromTextDoublesAndIntegers) {
  using result = std::variant<int, powereq::parse_error>;
  const auto answer = [](const result& r) { return std::holds_alternative<int>(r) ? std::get<int>(r) : -99; };
  EXPECT_EQ(answer(powereq::smallest_exponent("3", "4", "5")), 2);
  EXPECT_EQ(answer(powereq::smallest_exponent("0.1", "0.2", "0.3")), 1);
  EXPECT_EQ(answer(powereq::smallest_exponent("1e2000", "1e2000", "1e2000")), 3);
  EXPECT_EQ(answer(powereq::smallest_exponent("1e2000", "-1e2000", "1e2000")), -1);
  const result bad = powereq::smallest_exponent("3", "4x", "1e5000");
  ASSERT_TRUE(std::holds_alternative<powereq::parse_error>(bad));
  EXPECT_EQ(std::get<powereq::parse_error>(bad).operand, 1u);
  EXPECT_EQ(std::get<powereq::parse_error>(bad).status, parse_status::not_number);
  const result far = powereq::smallest_exponent("3", "4", "-1e5000");
  ASSERT_TRUE(std::holds_alternative<powereq::parse_error>(far));
  EXPECT_EQ(std::get<powereq::parse_error>(far).operand, 2u);
  EXPECT_EQ(std::get<powereq::parse_error>(far).status, parse_status::out_of_range);
  EXPECT_EQ(powereq::smallest_exponent(3, 4, 5), 2);
  EXPECT_EQ(powereq::smallest_exponent(3.0, -4.0, 5.0), 2);
  EXPECT_EQ(powereq::smallest_exponent(0.5, 0.25, 0.75), 1);
  EXPECT_EQ(powereq::smallest_exponent(std::int64_t{1}, INT64_MAX - 1, INT64_MAX), 1);  // exact: no double holds them
}

// Every step of the two paths on seeded triples of every class (the
// powereq_differential program runs the same on 10^8), in parts that ctest
// runs side by side.
#if NUMTOOLS_LONG_DOUBLE_IS_X87
class SoftwarePath : public testing::TestWithParam<std::uint64_t> {};

TEST_P(SoftwarePath, EqualsTheX87StepByStepOnRandomTriples) {
  powereq_testing::triple_source source(GetParam());
  std::array<int, 5> answers{};
  for (int i = 0; i < 50000; ++i) {
    const auto t = source.next();
    int answer = 0;
    const std::string difference = powereq_testing::compare_paths(t, answer);
    ASSERT_EQ(difference, "");
    ++answers[static_cast<std::size_t>(answer < 0 ? 4 : answer)];
  }
  for (int count : answers) EXPECT_GT(count, 0);
}
INSTANTIATE_TEST_SUITE_P(Seeds, SoftwarePath, testing::Values(1, 2, 3, 4, 5, 6));
#endif

// A host may run the x87 at 53-bit precision: the library's answers and
// readings stay the 64-bit ones, and the control word is the host's again
// after each call. (The readings use no floating point; glibc's strtold,
// which they are checked against, does not depend on the precision either.)
#if NUMTOOLS_LONG_DOUBLE_IS_X87 && (defined(__i386__) || defined(__x86_64__))
TEST(HardwarePath, HoldsUnderA53BitPrecisionControlWord) {
  using guard = powereq::x87_precision_guard;
  const std::uint16_t before = guard::control_word();
  const auto at_53 = static_cast<std::uint16_t>((before & ~guard::precision_mask) | 0x0200);
  const std::string a = "1", b = exact_decimal(false, 0, 1, -60), c = "1";
  long double x[3] = {};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(powereq::parse_real(i == 0 ? a : i == 1 ? b : c, x[i]), parse_status::ok);
  guard::set_control_word(at_53);
  volatile long double sum = x[0] + x[1];  // 1 + 2^-60 at 53 bits: 1
  const bool rounded_at_53 = sum == x[2];
  const int answer = powereq::smallest_exponent(x[0], x[1], x[2]);
  const std::uint16_t after_answer = guard::control_word();
  std::vector<std::string> tokens = {"0.1", exact_decimal(false, 1, 3, -64), "1e-4940", "1.18973149535723176502e4932",
                                     "3.14159265358979323846264338327950288"};
  powereq_testing::triple_source source(53);
  for (int i = 0; i < 300; ++i) {
    for (const std::string& t : source.next()) tokens.push_back(t);
  }
  std::vector<std::pair<parse_status, long double>> read_at_53;
  bool restored = true;
  for (const std::string& t : tokens) {
    long double v = 0;
    const parse_status status = powereq::parse_real(t, v);
    read_at_53.emplace_back(status, v);
    restored = restored && guard::control_word() == at_53;
  }
  guard::set_control_word(before);
  ASSERT_TRUE(rounded_at_53) << "the control word did not take";
  EXPECT_EQ(answer, 2);  // 1 + 2^-120 rounds to 1 at 64 bits; at 53 bits 1 + 2^-60 would already
  EXPECT_EQ(after_answer, at_53);
  EXPECT_TRUE(restored);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    extended soft;
    ASSERT_EQ(read_at_53[i].first, powereq::parse_extended(tokens[i], soft)) << tokens[i].substr(0, 60);
    if (read_at_53[i].first == parse_status::ok) {
      EXPECT_IDENTICAL(powereq::from_long_double(read_at_53[i].second), soft) << tokens[i].substr(0, 60);
    }
  }
}
#endif

}  // namespace
