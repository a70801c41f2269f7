// powereq: hand-worked extended-precision cases, the error contract, and
// random integer and scaled triples whose answer exact arithmetic decides.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "int128.hpp"
#include "powereq.hpp"
#include "run_program.hpp"

namespace {

using numtools::int128;
using testing_support::expect_run;
using testing_support::run_case;
using testing_support::run_program;

TEST(Powereq, HandWorkedCases) {
  const run_case cases[] = {
      {"3 4 5", "2\n", "", 0},
      {"5 12 13", "2\n", "", 0},
      {"6 8 10", "2\n", "", 0},
      {"-3 -4 5", "2\n", "", 0},  // the even power hides the signs
      {"3 4 -5", "2\n", "", 0},
      {"1 2 3", "1\n", "", 0},
      {"0 0 0", "1\n", "", 0},
      {"0 0 -0", "1\n", "", 0},  // +0 == -0
      {"-0 -0 0", "1\n", "", 0},
      {"-0 0 -0", "1\n", "", 0},
      {"1 1 1", "-1\n", "", 0},
      {"0.1 0.2 0.3", "1\n", "", 0},  // equal in extended precision, not in double
      {"1e3000 1 1e3000", "1\n", "", 0},
      {"1e2000 1e2000 1e2000", "3\n", "", 0},  // cubes overflow: inf + inf == inf
      {"-1e2000 -1e2000 -1e2000", "3\n", "", 0},
      {"1e-2000 1e-2000 1e-2000", "3\n", "", 0},  // cubes underflow to zero
      {"1e2000 -1e2000 1e2000", "-1\n", "", 0},   // inf + -inf is a NaN
      {"1e-5000 0 0", "1\n", "", 0},              // underflow is not an error
      {"+.5 .5e0 1.", "1\n", "", 0},
      {"3E0 +4.0e+0 5000e-3", "2\n", "", 0},
      {"\n3\t4\r\n\v\f5 not-read", "2\n", "", 0},
      {"1.18973149535723176502e+4932 0 1.18973149535723176502e+4932", "1\n", "", 0},
  };
  for (const auto& c : cases) expect_run(POWEREQ_PATH, c);
}

TEST(Powereq, InputWithoutAnAnswerIsAnError) {
  const run_case cases[] = {
      {"", "", "powereq: expected 3 numbers, got 0\n", 1},
      {"3 4", "", "powereq: expected 3 numbers, got 2\n", 1},
      {"x 4 5", "", "powereq: 'x' is not a number\n", 1},
      {"3x 4 5", "", "powereq: '3x' is not a number\n", 1},
      {"0x10 4 5", "", "powereq: '0x10' is not a number\n", 1},
      {"3 inf 5", "", "powereq: 'inf' is not a number\n", 1},
      {"3 4 nan", "", "powereq: 'nan' is not a number\n", 1},
      {"1e 4 5", "", "powereq: '1e' is not a number\n", 1},
      {". 4 5", "", "powereq: '.' is not a number\n", 1},
      {"+-3 4 5", "", "powereq: '+-3' is not a number\n", 1},
      {"1e5000 4 5", "", "powereq: '1e5000' is out of range\n", 1},
      {"3 -1e5000 5", "", "powereq: '-1e5000' is out of range\n", 1},
      {"3 4 1.2e4932", "", "powereq: '1.2e4932' is out of range\n", 1},
  };
  for (const auto& c : cases) expect_run(POWEREQ_PATH, c);
}

// parse_real reads into long double, so exists only where that is the x87
// format; elsewhere the reading is extended_test's.
#if NUMTOOLS_LONG_DOUBLE_IS_X87
TEST(ParseReal, RoundsToTheNearestExtendedValue) {
  long double v = 0;
  ASSERT_EQ(powereq::parse_real("0.1", v), powereq::parse_status::ok);
  EXPECT_EQ(v, 0.1L);
  EXPECT_NE(v, static_cast<long double>(0.1));
  ASSERT_EQ(powereq::parse_real("-0", v), powereq::parse_status::ok);
  EXPECT_TRUE(v == 0 && std::signbit(v));
  ASSERT_EQ(powereq::parse_real("1e-4950", v), powereq::parse_status::ok);  // subnormal
  EXPECT_GT(v, 0);
  EXPECT_LT(v, std::numeric_limits<long double>::min());
}

// A library caller may set a locale whose decimal point is a comma; the
// reading stays the program's, value for value. The locale is made for the
// test with localedef, which every glibc system has; Windows has German.
TEST(ParseReal, IsTheSameInEveryLocale) {
  // Points, exponents and lengths of every kind, read first in the "C" locale.
  const std::string tokens[] = {"1.5",
                                "-2.25e1",
                                ".5",
                                "5.",
                                "0.1",
                                "12.5e-3",
                                "+1.E+2",
                                "1.1897314953572317650e4932",
                                "1.5e99999999999999999999",
                                "1.5e-99999999999999999999",
                                "3.6e-4951",
                                "0." + std::string(4000, '0') + "1e4002",
                                "123456789.987654321e-20",
                                "7"};
  std::vector<std::pair<powereq::parse_status, long double>> classic;
  for (const auto& t : tokens) {
    long double v = 0;
    classic.emplace_back(powereq::parse_real(t, v), v);
  }
#ifdef _WIN32
  const char* const german = "German_Germany.1252";
#else
  const std::string dir = testing_support::scratch_path("parse_real_locales");
  const std::string make =
      "mkdir -p '" + dir + "' && localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' 2>/dev/null";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef could not make de_DE.UTF-8";
  ::setenv("LOCPATH", dir.c_str(), 1);
  const char* const german = "de_DE.UTF-8";
#endif
  if (std::setlocale(LC_ALL, german) == nullptr) GTEST_SKIP() << german << " cannot be set";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  long double v = 0;
  const auto ok = powereq::parse_real("1.5", v);
  const auto comma = powereq::parse_real("1,5", v);
  std::vector<std::pair<powereq::parse_status, long double>> local;
  for (const auto& t : tokens) {
    long double w = 0;
    local.emplace_back(powereq::parse_real(t, w), w);
  }
  std::setlocale(LC_ALL, "C");
#ifndef _WIN32
  ::unsetenv("LOCPATH");
#endif
  EXPECT_EQ(ok, powereq::parse_status::ok);
  EXPECT_EQ(v, 1.5L);  // "1,5" was refused and left it so
  EXPECT_EQ(comma, powereq::parse_status::not_number);
  for (std::size_t i = 0; i < std::size(tokens); ++i) {
    EXPECT_EQ(local[i].first, classic[i].first) << tokens[i].substr(0, 40);
    EXPECT_EQ(local[i].second, classic[i].second) << tokens[i].substr(0, 40);
  }
  EXPECT_EQ(classic[1].second, -22.5L);
  EXPECT_EQ(classic[5].second, 0.0125L);
  EXPECT_EQ(classic[8].first, powereq::parse_status::out_of_range);
  EXPECT_EQ(classic[9].second, 0.0L);
  EXPECT_EQ(classic[11].second, 10.0L);
}
#endif

// The answer for integers whose powers are all below 2^64 in magnitude, where
// extended precision is exact: decided in 128-bit integer arithmetic. (For
// integers the answer is never 3: a sum of two cubes equals a third cube only
// in the cases with a zero, where n = 1 already balances.)
int exact_answer(std::int64_t a, std::int64_t b, std::int64_t c) {
  int128 pa = 1, pb = 1, pc = 1;
  for (int n = 1; n <= 3; ++n) {
    numtools::mul_overflow(pa, a, pa), numtools::mul_overflow(pb, b, pb), numtools::mul_overflow(pc, c, pc);
    if (pa + pb == pc) return n;
  }
  return -1;
}

TEST(SmallestExponent, AgreesWithExactArithmeticOnRandomIntegers) {
  std::mt19937_64 rng(7);
  const auto pick = [&](std::int64_t bound) {
    return static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(2 * bound + 1)) - bound;
  };
  int seen[3] = {};
  for (int i = 0; i < 200000; ++i) {
    std::int64_t a = pick(1 << 21), b = pick(1 << 21), c = pick(1 << 21);
    switch (i % 4) {  // make every answer common
      case 0: c = a + b; break;
      case 1: b = 0, c = a; break;
      case 2: {  // a Pythagorean triple with random signs
        const std::int64_t m = 2 + pick(700) / 2 + 350,
                           n = 1 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(m - 1));
        a = (m * m - n * n) * (pick(1) | 1), b = 2 * m * n * (pick(1) | 1), c = (m * m + n * n) * (pick(1) | 1);
        break;
      }
      default: break;
    }
    if (c > (1 << 21) || c < -(1 << 21)) continue;
    const int expected = exact_answer(a, b, c);
    ASSERT_NE(expected, 3);
    ++seen[expected < 0 ? 0 : expected];
    ASSERT_EQ(powereq::smallest_exponent(a, b, c), expected) << a << ' ' << b << ' ' << c;
  }
  for (int count : seen) EXPECT_GT(count, 0);
}

// Pythagorean triples k(m^2 - n^2), 2kmn, k(m^2 + n^2) with c < 2^32, so every
// square is exact: as integers, times 10^s written as an exponent while c*5^s
// stays below 2^32, and times 2^-s written out in full as an exact decimal.
TEST(SmallestExponent, RandomPythagoreanTriplesGiveTwo) {
  std::mt19937_64 rng(2718);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t m = 2 + rng() % 40000, n = 1 + rng() % (m - 1);
    const std::uint64_t k = 1 + rng() % (0xffffffffULL / (m * m + n * n));
    const std::uint64_t t[3] = {k * (m * m - n * n), 2 * k * m * n, k * (m * m + n * n)};
    ASSERT_LT(t[2], 1ULL << 32);
    std::string integer, scaled_up, scaled_down;
    unsigned up = 0;
    for (std::uint64_t p = t[2] * 5; p < (1ULL << 32) && up < 12; p *= 5) ++up;
    const unsigned down = static_cast<unsigned>(rng() % 24);
    for (std::uint64_t v : t) {
      integer += std::to_string(v) + ' ';
      scaled_up += std::to_string(v) + "e" + std::to_string(up) + ' ';
      // v * 2^-down = v * 5^down / 10^down, exactly.
      int128 digits = static_cast<std::int64_t>(v);  // below 2^86 after the products
      for (unsigned j = 0; j < down; ++j) numtools::mul_overflow(digits, 5, digits);
      scaled_down += numtools::to_decimal(digits) + "e-" + std::to_string(down) + ' ';
    }
    for (const std::string& text : {integer, scaled_up, scaled_down}) {
      numtools::token_reader in(text);
      const auto r = powereq::solve(in);
      ASSERT_TRUE(std::holds_alternative<int>(r)) << text;
      ASSERT_EQ(std::get<int>(r), 2) << text;
    }
  }
}

}  // namespace
