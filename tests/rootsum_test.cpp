// rootsum: power_root against exact enumeration of the perfect powers and
// against the plain pow-based search, and the program's output and error
// contract.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "rootsum.hpp"
#include "rootsum_model.hpp"
#include "run_program.hpp"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

using testing_support::expect_run;
using testing_support::run_case;
using testing_support::run_program;

// Every perfect power c^k below 2^31 with k from 2 to 30, mapped to its
// smallest base with an exponent of at most 29, by exact integer arithmetic.
// (2^30 is listed through 2^30 itself but maps to 4 = its base at k = 15.)
const std::map<std::int64_t, std::int32_t>& perfect_powers() {
  static const auto table = [] {
    std::map<std::int64_t, std::int32_t> m;
    constexpr std::int64_t limit = std::int64_t{1} << 31;
    for (std::int64_t c = 2; c * c < limit; ++c) {
      std::int64_t v = c;
      for (int k = 2; k <= 30; ++k) {
        v *= c;
        if (v >= limit) break;
        if (k == 30) {
          m.emplace(v, 0);
          continue;
        }
        auto [it, inserted] = m.emplace(v, static_cast<std::int32_t>(c));
        if (!inserted && (it->second == 0 || c < it->second)) it->second = static_cast<std::int32_t>(c);
      }
    }
    return m;
  }();
  return table;
}

struct expectation {
  std::int32_t result;
  bool counted;
};

expectation expected_root(std::int32_t x) {
  if (x == 0 || x == 1) return {x, false};
  const auto& m = perfect_powers();
  if (const auto it = m.find(x); it != m.end()) return {it->second, false};
  return {x, true};
}

void expect_matches_oracle(std::int32_t x) {
  std::int32_t nonpowers = 0;
  const std::int32_t r = rootsum::power_root(x, nonpowers);
  const auto e = expected_root(x);
  ASSERT_EQ(r, e.result) << "x=" << x;
  ASSERT_EQ(nonpowers, e.counted ? 1 : 0) << "x=" << x;
}

TEST(PowerRoot, HandWorkedCases) {
  struct row {
    std::int32_t x, result;
    bool counted;
  };
  const row rows[] = {
      {0, 0, false},          {1, 1, false},        {2, 2, true},          {3, 3, true},
      {5, 5, true},           {6, 6, true},         {7, 7, true},          {10, 10, true},
      {2147483647, 2147483647, true},
      {4, 2, false},          {8, 2, false},        {9, 3, false},         {64, 2, false},
      {1024, 2, false},       {59049, 3, false},    {1000000, 10, false},
      {1073741824, 4, false},  // 2^30: exponent 30 is never tried
      {46340 * 46340, 46340, false},
      {-1, -1, true},         {-8, -8, true},       {INT32_MIN, INT32_MIN, true},
  };
  for (const auto& r : rows) {
    std::int32_t nonpowers = 0;
    EXPECT_EQ(rootsum::power_root(r.x, nonpowers), r.result) << r.x;
    EXPECT_EQ(nonpowers, r.counted ? 1 : 0) << r.x;
  }
}

TEST(PowerRoot, CountsAcrossCallsWithoutReset) {
  std::int32_t nonpowers = 0;
  for (std::int32_t x : {2, 4, 3, 0, -8, 1}) rootsum::power_root(x, nonpowers);
  EXPECT_EQ(nonpowers, 3);
}

TEST(PowerRoot, AgreesWithExactEnumeration) {
  std::vector<std::int32_t> xs = {0, 1, 2, 3, INT32_MAX, INT32_MAX - 1, INT32_MIN, INT32_MIN + 1, -1,
                                  46340 * 46340, 46340 * 46340 + 1, 1 << 30, (1 << 30) - 1, (1 << 30) + 1};
  for (const auto& [v, base] : perfect_powers()) {
    for (std::int64_t d = -1; d <= 1; ++d) {
      if (v + d <= INT32_MAX) xs.push_back(static_cast<std::int32_t>(v + d));
    }
  }
  std::mt19937 rng(31337);
  for (int i = 0; i < 200000; ++i) xs.push_back(static_cast<std::int32_t>(rng()));
  for (std::int32_t x : xs) expect_matches_oracle(x);
}

void expect_matches_model(std::int32_t x) {
  std::int32_t fast = 0, plain = 0;
  ASSERT_EQ(rootsum::power_root(x, fast), rootsum_model::power_root(x, plain)) << "x=" << x;
  ASSERT_EQ(fast, plain) << "x=" << x;
}

// The table-and-square-root search against the pow-based one it replaces.
TEST(PowerRoot, AgreesWithThePlainSearch) {
  std::vector<std::int32_t> xs = {0, 1, 2, 3, INT32_MAX, INT32_MIN, -1, 46340 * 46340, 1 << 30};
  for (const auto& [v, base] : perfect_powers()) {
    for (std::int64_t d = -1; d <= 1; ++d) {
      if (v + d <= INT32_MAX) xs.push_back(static_cast<std::int32_t>(v + d));
    }
  }
  std::mt19937 rng(4242);
  for (int i = 0; i < 2000000; ++i) xs.push_back(static_cast<std::int32_t>(rng()));
  for (std::int32_t x : xs) expect_matches_model(x);
}

// Every 32-bit value, on all cores; off by default (ten minutes on 15
// cores): --gtest_also_run_disabled_tests --gtest_filter='*Exhaustive*'.
TEST(PowerRoot, DISABLED_ExhaustiveAgainstThePlainSearch) {
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::atomic<std::int64_t> mismatches{0}, first{0};
  std::vector<std::thread> pool;
  for (unsigned w = 0; w < threads; ++w) {
    pool.emplace_back([&, w] {
      for (std::int64_t x = INT32_MIN + static_cast<std::int64_t>(w); x <= INT32_MAX; x += threads) {
        std::int32_t fast = 0, plain = 0;
        const auto v = static_cast<std::int32_t>(x);
        if (rootsum::power_root(v, fast) != rootsum_model::power_root(v, plain) || fast != plain) {
          if (mismatches++ == 0) first = x;
        }
      }
    });
  }
  for (auto& t : pool) t.join();
  EXPECT_EQ(mismatches.load(), 0) << "first at x=" << first.load();
}


TEST(Rootsum, SumsTheBasesAndReportsTheNonPowers) {
  const run_case cases[] = {
      {"5 4 8 9 10 64", "19\n", "1 nonpowers\n", 0},
      {"0", "0\n", "0 nonpowers\n", 0},
      {"-3 5", "0\n", "0 nonpowers\n", 0},
      {"-2147483648 x", "0\n", "0 nonpowers\n", 0},
      {"1 9 8", "3\n", "0 nonpowers\n", 0},
      {"1 9 not-read", "3\n", "0 nonpowers\n", 0},
      {"3 1073741824 -8 0", "-4\n", "1 nonpowers\n", 0},
      {"4 1 2 -1 2147483647", "2147483649\n", "3 nonpowers\n", 0},
      {"1 2147395600", "46340\n", "0 nonpowers\n", 0},
      {"2 -2147483648 -2147483648", "-4294967296\n", "2 nonpowers\n", 0},
      {"+3\n+4\t-8\r\n\v\f+9\n", "-3\n", "1 nonpowers\n", 0},
  };
  for (const auto& c : cases) expect_run(ROOTSUM_PATH, c);
}

TEST(Rootsum, InputWithoutAnAnswerIsAnError) {
  const run_case cases[] = {
      {"", "", "rootsum: missing count\n", 1},
      {"\n \t", "", "rootsum: missing count\n", 1},
      {"x 1", "", "rootsum: 'x' is not an integer\n", 1},
      {"2.0 1 2", "", "rootsum: '2.0' is not an integer\n", 1},
      {"2147483648 1", "", "rootsum: '2147483648' is out of the signed 32-bit range\n", 1},
      {"-2147483649", "", "rootsum: '-2147483649' is out of the signed 32-bit range\n", 1},
      {"2 1 abc", "", "rootsum: 'abc' is not an integer\n", 1},
      {"2 4 0x10", "", "rootsum: '0x10' is not an integer\n", 1},
      {"2 2147483648 4294967296", "", "rootsum: '2147483648' is out of the signed 32-bit range\n", 1},
      {"1 4294967300", "", "rootsum: '4294967300' is out of the signed 32-bit range\n", 1},
      {"1 -99999999999999999999", "", "rootsum: '-99999999999999999999' is out of the signed 32-bit range\n", 1},
      {"1 2147488280", "", "rootsum: '2147488280' is out of the signed 32-bit range\n", 1},  // 46341^2 - 1
      {"3 1 2", "", "rootsum: expected 3 values, got 2\n", 1},
      {"1", "", "rootsum: expected 1 value, got 0\n", 1},
  };
  for (const auto& c : cases) expect_run(ROOTSUM_PATH, c);
}

}  // namespace
