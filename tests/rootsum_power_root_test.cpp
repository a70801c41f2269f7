// rootsum's power_root and sum_of_roots: against exact enumeration of the
// perfect powers, against the plain pow-based search, and through every
// instruction-set level; the array decide of bases, as the Python package
// calls it, at every level.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "levels.hpp"
#include "rootsum.hpp"
#include "rootsum_model.hpp"
#include "rootsum_oracle.hpp"
#include "scan.hpp"

namespace {

using rootsum_tests::perfect_powers;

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
  std::int64_t nonpowers = 0;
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
      {0, 0, false},
      {1, 1, false},
      {2, 2, true},
      {3, 3, true},
      {5, 5, true},
      {6, 6, true},
      {7, 7, true},
      {10, 10, true},
      {2147483647, 2147483647, true},
      {4, 2, false},
      {8, 2, false},
      {9, 3, false},
      {64, 2, false},
      {1024, 2, false},
      {59049, 3, false},
      {1000000, 10, false},
      {1073741824, 4, false},  // 2^30: exponent 30 is never tried
      {46340 * 46340, 46340, false},
      {-1, -1, true},
      {-8, -8, true},
      {INT32_MIN, INT32_MIN, true},
  };
  for (const auto& r : rows) {
    std::int64_t nonpowers = 0;
    EXPECT_EQ(rootsum::power_root(r.x, nonpowers), r.result) << r.x;
    EXPECT_EQ(nonpowers, r.counted ? 1 : 0) << r.x;
  }
}

TEST(PowerRoot, CountsAcrossCallsWithoutReset) {
  std::int64_t nonpowers = 0;
  for (std::int32_t x : {2, 4, 3, 0, -8, 1}) rootsum::power_root(x, nonpowers);
  EXPECT_EQ(nonpowers, 3);
}

// The count goes past 2^31 - 1 in 64 bits; the 32-bit count of version 1.0
// refuses to, leaving the count as it was, and still counts below the top.
TEST(PowerRoot, CountsPastThe32BitRange) {
  std::int64_t wide = INT32_MAX;
  EXPECT_EQ(rootsum::power_root(2, wide), 2);
  EXPECT_EQ(wide, std::int64_t{INT32_MAX} + 1);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  std::int32_t narrow = INT32_MAX - 1;
  EXPECT_EQ(rootsum::power_root(3, narrow), 3);
  EXPECT_EQ(narrow, INT32_MAX);
  EXPECT_EQ(rootsum::power_root(4, narrow), 2);  // a power: nothing to count
  EXPECT_THROW(rootsum::power_root(5, narrow), std::overflow_error);
  EXPECT_EQ(narrow, INT32_MAX);
#pragma GCC diagnostic pop
}

TEST(PowerRoot, AgreesWithExactEnumeration) {
  std::vector<std::int32_t> xs = {0,
                                  1,
                                  2,
                                  3,
                                  INT32_MAX,
                                  INT32_MAX - 1,
                                  INT32_MIN,
                                  INT32_MIN + 1,
                                  -1,
                                  46340 * 46340,
                                  46340 * 46340 + 1,
                                  1 << 30,
                                  (1 << 30) - 1,
                                  (1 << 30) + 1};
  rootsum_tests::add_powers_and_neighbours(xs);
  std::mt19937 rng(31337);
  for (int i = 0; i < 200000; ++i) xs.push_back(static_cast<std::int32_t>(rng()));
  for (std::int32_t x : xs) expect_matches_oracle(x);
}

void expect_matches_model(std::int32_t x) {
  std::int64_t fast = 0;
  std::int32_t plain = 0;
  ASSERT_EQ(rootsum::power_root(x, fast), rootsum_model::power_root(x, plain)) << "x=" << x;
  ASSERT_EQ(fast, plain) << "x=" << x;
}

// The table-and-square-root search against the pow-based one it replaces.
TEST(PowerRoot, AgreesWithThePlainSearch) {
  std::vector<std::int32_t> xs = {0, 1, 2, 3, INT32_MAX, INT32_MIN, -1, 46340 * 46340, 1 << 30};
  rootsum_tests::add_powers_and_neighbours(xs);
  std::mt19937 rng(4242);
  for (int i = 0; i < 2000000; ++i) xs.push_back(static_cast<std::int32_t>(rng()));
  for (std::int32_t x : xs) expect_matches_model(x);
}

// Every perfect power and its neighbours, the 32-bit limits and random
// values, shuffled; and array lengths that leave every remainder of a batch
// and of a vector, up to the whole pool.
std::vector<std::int32_t> decide_pool() {
  std::vector<std::int32_t> pool = {0, 1, -1, 2, INT32_MAX, INT32_MIN, INT32_MIN + 1, 46340 * 46340, 1 << 30};
  for (const auto& [v, base] : perfect_powers()) {
    for (std::int64_t d = -1; d <= 1; ++d) {
      if (v + d <= INT32_MAX) pool.push_back(static_cast<std::int32_t>(v + d));
    }
  }
  std::mt19937 rng(77);
  for (int i = 0; i < 50000; ++i) pool.push_back(static_cast<std::int32_t>(rng()));
  std::shuffle(pool.begin(), pool.end(), rng);
  return pool;
}

std::vector<std::size_t> decide_lengths(std::size_t whole) { return {0, 1, 7, 8, 9, 4095, 4096, 4097, whole}; }

// sum_of_roots and the array decide on either instruction set against
// power_root one value at a time.
TEST(SumOfRoots, AgreesWithPowerRootOnEveryInstructionSet) {
  const std::vector<std::int32_t> pool = decide_pool();
  for (const std::size_t length : decide_lengths(pool.size())) {
    const std::span<const std::int32_t> values(pool.data(), length);
    std::int64_t sum = 0, nonpowers = 0;
    for (const std::int32_t x : values) sum += rootsum::power_root(x, nonpowers);
    const rootsum::answer a = rootsum::sum_of_roots(values);
    EXPECT_EQ(a.sum, sum) << length;
    EXPECT_EQ(a.nonpowers, nonpowers) << length;
    for (const auto use : numtools::levels_here()) {
      rootsum::int128 wide = 0;
      std::int64_t counted = 0;
      rootsum::decide_values(values, wide, counted, use);
      EXPECT_TRUE(wide == sum) << length;
      EXPECT_EQ(counted, nonpowers) << length;
    }
  }
}

// The decide that writes each base (the Python package's power_root over
// arrays) on every level: each base that of power_root, the non-powers
// added to what the count held, nothing written past the last base; and
// power_roots refuses room for another number of bases.
TEST(PowerRoots, EachBaseIsPowerRootsOnEveryInstructionSet) {
  const std::vector<std::int32_t> pool = decide_pool();
  constexpr std::int32_t untouched = -12345;
  for (const std::size_t length : decide_lengths(pool.size())) {
    const std::span<const std::int32_t> values(pool.data(), length);
    std::vector<std::int32_t> expected(length);
    std::int64_t nonpowers = 0;
    for (std::size_t i = 0; i < length; ++i) expected[i] = rootsum::power_root(values[i], nonpowers);
    for (const auto use : numtools::levels_here()) {
      std::vector<std::int32_t> bases(length + 1, untouched);
      std::int64_t counted = 5;
      rootsum::decide_bases(values, bases.data(), counted, use);
      EXPECT_EQ(bases.back(), untouched) << length << ", level " << numtools::isa_name(use);
      bases.pop_back();
      EXPECT_EQ(bases, expected) << length << ", level " << numtools::isa_name(use);
      EXPECT_EQ(counted, 5 + nonpowers) << length << ", level " << numtools::isa_name(use);
    }
  }
  std::vector<std::int32_t> room(3);
  std::int64_t counted = 0;
  EXPECT_THROW(rootsum::power_roots(std::span<const std::int32_t>(pool.data(), 4), room, counted),
               std::invalid_argument);
  EXPECT_EQ(counted, 0);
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
        std::int64_t fast = 0;
        std::int32_t plain = 0;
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

// Every 32-bit value through the decide step of every layer here, against
// power_root, in runs of 2^16; off by default with the test above (about 40
// seconds on one core).
TEST(PowerRoot, DISABLED_ExhaustiveThroughEveryLayer) {
  std::vector<std::int32_t> run(1 << 16);
  for (std::int64_t from = INT32_MIN; from <= INT32_MAX; from += std::ssize(run)) {
    std::int64_t sum = 0, nonpowers = 0;
    for (std::size_t i = 0; i < run.size(); ++i) {
      run[i] = static_cast<std::int32_t>(from + static_cast<std::int64_t>(i));
      sum += rootsum::power_root(run[i], nonpowers);
    }
    for (const auto use : numtools::levels_here()) {
      rootsum::int128 wide = 0;
      std::int64_t counted = 0;
      rootsum::decide_values(run, wide, counted, use);
      ASSERT_TRUE(wide == sum) << "from " << from << ", level " << numtools::isa_name(use);
      ASSERT_EQ(counted, nonpowers) << "from " << from << ", level " << numtools::isa_name(use);
    }
  }
}

}  // namespace
