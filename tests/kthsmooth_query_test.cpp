// kthsmooth's query: hand-worked answers, the reading of the input and
// the error contract, memory at large K, a brute-force oracle over every N
// up to 2000, the reference heap walk on large N and K, and deep ranks
// from the bottom.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "kthsmooth_model.hpp"
#include "kthsmooth_oracle.hpp"
#include "query.hpp"
#include "run_program.hpp"
#include "token_reader.hpp"

namespace {

using kthsmooth_tests::brute_force_candidates;
using kthsmooth_tests::ipow;
using testing_support::run_program;

struct answer_case {
  std::string input;
  std::int64_t expected;
};

TEST(Kthsmooth, HandWorkedAnswers) {
  const std::string max = "9223372036854775807";
  const answer_case cases[] = {
      {"20 1", 19},
      {"20 3", 16},
      {"20 13", 2},
      {"20 0", 19},
      {"2 1", 2},
      {"3 2", 2},
      {"100 10", 61},
      {"100 25", 25},
      {"200 1", 169},
      {"200 3", 128},
      {"1000 50", 143},
      {"1000000000000000000 1", ipow(43, 11)},
      {"1000000000000000000 2", 41 * ipow(43, 10)},
      {"1000000000000000000 10", 760231058654565217},
      {"1000000000000000000 10", ipow(97, 9)},
      {"4611686018427387904 1", ipow(2, 62)},
      {max + " 1", ipow(13, 17)},
      {max + " 2", ipow(127, 9)},
  };
  for (const auto& c : cases) {
    const auto r = run_program(KTHSMOOTH_PATH, c.input);
    EXPECT_EQ(r.out, std::to_string(c.expected)) << c.input;  // no newline
    EXPECT_EQ(r.err, "") << c.input;
    EXPECT_EQ(r.status, 0) << c.input;
  }
}

TEST(Kthsmooth, ReadsTwoSignedTokensAcrossAnyWhiteSpace) {
  const answer_case cases[] = {
      {"20\n3", 16},
      {"\t 20\r\n\v\f3\n", 16},
      {"+20 +3", 16},
      {"20 3 not-read 1.5", 16},
      {"20", 19},  // K missing: the largest
      {"20 \n", 19},
      {"20 -7", 19},  // K <= 1: the largest
      {"20 -9223372036854775808", 19},
  };
  for (const auto& c : cases) {
    const auto r = run_program(KTHSMOOTH_PATH, c.input);
    EXPECT_EQ(r.out, std::to_string(c.expected)) << c.input;
    EXPECT_EQ(r.status, 0) << c.input;
  }
}

TEST(Kthsmooth, InputWithoutAnAnswerIsAnError) {
  struct error_case {
    std::string input;
    std::string message;
  };
  const error_case cases[] = {
      {"", "missing N"},
      {" \n\t", "missing N"},
      {"abc 3", "'abc' is not an integer"},
      {"3x", "'3x' is not an integer"},
      {"1.5 2", "'1.5' is not an integer"},
      {"0x10", "'0x10' is not an integer"},
      {"+ 3", "'+' is not an integer"},
      {"20 abc", "'abc' is not an integer"},
      {"20 3x", "'3x' is not an integer"},
      {"9223372036854775808 1", "'9223372036854775808' is out of the signed 64-bit range"},
      {"20 -9223372036854775809", "'-9223372036854775809' is out of the signed 64-bit range"},
      {"1 1", "there are no candidates for N=1"},
      {"0", "there are no candidates for N=0"},
      {"-5 1", "there are no candidates for N=-5"},
      {"2 2", "there is only 1 candidate for N=2"},
      {"20 14", "there are only 13 candidates for N=20"},
      {"100 47", "there are only 46 candidates for N=100"},
      {"1000 9223372036854775807", "there are only 148 candidates for N=1000"},
  };
  for (const auto& c : cases) {
    const auto r = run_program(KTHSMOOTH_PATH, c.input);
    EXPECT_EQ(r.out, "") << c.input;
    EXPECT_EQ(r.err, "kthsmooth: " + c.message + "\n") << c.input;
    EXPECT_EQ(r.status, 1) << c.input;
  }
}

// Memory does not grow with K: the hundred-millionth candidate within a 64 MiB
// address-space limit (a walk that keeps every successor needs about 10 GB).
// The answers were found alike by the heap walk that adds successors lazily.
TEST(Kthsmooth, LargeKRunsInLittleMemory) {
  POSIX_ONLY("an address-space limit (setrlimit)");
  NATIVE_ONLY("an address-space limit (setrlimit)");
#if defined(NUMTOOLS_SANITIZED)
  GTEST_SKIP() << "the sanitizers' allocator reserves more address space than the limit";
#else
  const answer_case cases[] = {{"1000000000000000000 100000000", 21562609250},
                               {"9223372036854775807 300000000", 8292637210},
                               // the slowest queries of an earlier search, answered alike by it
                               {"8673734319414791168 216528228", 6653551377879},
                               {"9094667554099542016 271880883", 310296342516}};
  for (const auto& c : cases) {
    const auto r = run_program(KTHSMOOTH_PATH, c.input, {.memory_limit = 64L << 20});
    EXPECT_EQ(r.out, std::to_string(c.expected)) << c.input;
    EXPECT_EQ(r.status, 0) << c.input;
  }
#endif
}

TEST(Kthsmooth, AgreesWithDirectFactorisationForEveryNUpTo2000) {
  std::mt19937_64 rng(2026);
  for (std::int64_t n = 2; n <= 2000; ++n) {
    const auto expected = brute_force_candidates(n);
    const auto count = static_cast<std::int64_t>(expected.size());
    ASSERT_EQ(kthsmooth::candidate_count(n), count) << "N=" << n;
    const std::int64_t ks[] = {1,
                               2,
                               count / 3,
                               count / 2,
                               count - 1,
                               count,
                               1 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(count))};
    for (std::int64_t k : ks) {
      if (k < 1 || k > count) continue;
      ASSERT_EQ(kthsmooth::kth_largest(n, k), expected[static_cast<std::size_t>(k - 1)]) << "N=" << n << " K=" << k;
    }
    const std::string over = std::to_string(n) + " " + std::to_string(count + 1);
    numtools::token_reader in(over);
    const auto r = kthsmooth::solve(in);
    ASSERT_TRUE(std::holds_alternative<kthsmooth::error>(r)) << over;
  }
}

// The count of candidates >= x for every x around every N up to 300, and at
// the ends of the int64 range.
TEST(Kthsmooth, CountAtLeastAgreesWithDirectFactorisation) {
  for (std::int64_t n = 0; n <= 300; ++n) {
    const auto expected = n < 2 ? std::vector<std::int64_t>{} : brute_force_candidates(n);
    for (std::int64_t x = -2; x <= n + 2; ++x) {
      const auto at_least = std::count_if(expected.begin(), expected.end(), [&](std::int64_t v) { return v >= x; });
      ASSERT_EQ(kthsmooth::count_at_least(n, x), at_least) << "N=" << n << " X=" << x;
    }
  }
  EXPECT_EQ(kthsmooth::count_at_least(INT64_MAX, INT64_MIN), kthsmooth::candidate_count(INT64_MAX));
  EXPECT_EQ(kthsmooth::count_at_least(INT64_MAX, INT64_MAX), 0);
  EXPECT_EQ(kthsmooth::count_at_least(INT64_MIN, 2), 0);
}

// Every K of a mid-sized N through the program itself, against the oracle.
TEST(Kthsmooth, ProgramAgreesWithOracleForEveryKOfN300) {
  const auto expected = brute_force_candidates(300);
  for (std::size_t k = 1; k <= expected.size(); ++k) {
    const auto r = run_program(KTHSMOOTH_PATH, "300 " + std::to_string(k));
    ASSERT_EQ(r.out, std::to_string(expected[k - 1])) << "K=" << k;
  }
}

// The counting search against the heap walk that adds every successor at once.
TEST(Kthsmooth, AgreesWithTheReferenceWalkOnLargeNAndK) {
  constexpr std::int64_t max = INT64_MAX;
  struct probe {
    std::int64_t n, k;
  };
  std::vector<probe> probes = {
      {max, 200000},   {max, 1}, {max, 2}, {ipow(10, 18), 100000}, {ipow(2, 62), 50000}, {ipow(2, 62) - 1, 50000},
      {ipow(10, 9), 1}};
  std::mt19937_64 rng(99);
  for (int i = 0; i < 300; ++i) {
    // N spread evenly over its number of bits, K up to 5000 or the count.
    const auto bits = static_cast<int>(2 + rng() % 62);
    const std::int64_t n = std::max<std::int64_t>(2, static_cast<std::int64_t>(rng() >> (64 - bits)));
    const std::int64_t count = kthsmooth::candidate_count(n);
    const std::int64_t k =
        1 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(std::min<std::int64_t>(count, 5000)));
    probes.push_back({n, k});
    probes.push_back({n, std::min<std::int64_t>(count, k * 7)});
  }
  for (const auto& [n, k] : probes) {
    ASSERT_EQ(kthsmooth::kth_largest(n, k), kthsmooth_model::kth_largest(n, k)) << "N=" << n << " K=" << k;
  }
}

// The count is exact down to the smallest candidates, 4, 3 and 2, even where
// there are hundreds of millions above them.
TEST(Kthsmooth, TheSmallestCandidatesAreFourThreeTwo) {
  for (std::int64_t n :
       {std::int64_t{4}, std::int64_t{1000}, std::int64_t{1} << 24, ipow(10, 18), std::int64_t{INT64_MAX}}) {
    const std::int64_t count = kthsmooth::candidate_count(n);
    EXPECT_EQ(kthsmooth::kth_largest(n, count), 2) << n;
    EXPECT_EQ(kthsmooth::kth_largest(n, count - 1), 3) << n;
    EXPECT_EQ(kthsmooth::kth_largest(n, count - 2), 4) << n;
  }
}

// Deep ranks, counted from the bottom, where the search brackets the rank
// from 4 upwards (every step up to 2^32; the sanitize preset stops at any
// shift past the width). Each answer x is checked with the count alone: x is
// a candidate (one more candidate >= x than > x) and exactly K - 1 lie above it.
TEST(Kthsmooth, DeepRanksFromTheBottomAgreeWithTheCount) {
  struct probe {
    std::int64_t n, k;
  };
  const probe probes[] = {{8582059130514485248, 173402026},
                          {INT64_MAX, 300000000},
                          {INT64_MAX, 298099082},
                          {ipow(10, 18), 112039000},
                          {6090095609532825779, 258203738}};
  for (const auto& [n, k] : probes) {
    const std::int64_t x = kthsmooth::kth_largest(n, k);
    EXPECT_EQ(kthsmooth::count_at_least(n, x), k) << "N=" << n << " K=" << k;
    EXPECT_EQ(kthsmooth::count_at_least(n, x + 1), k - 1) << "N=" << n << " K=" << k;
  }
  // The listing starts from the same search.
  kthsmooth::lister deep(INT64_MAX, 298099082, 298099083);
  const auto batch = deep.next();
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0], kthsmooth::kth_largest(INT64_MAX, 298099082));
  EXPECT_EQ(batch[1], kthsmooth::kth_largest(INT64_MAX, 298099083));
}

// From the bottom of a large N, a rank whose answer is 2^16 or more takes
// the deep tables before its walks go beyond 2^16; the ranks on both sides
// of that edge, and the smallest and the largest rank below 70,000, against
// direct factorisation of every integer up to 70,000.
TEST(Kthsmooth, RanksFromTheBottomAroundTheDeepEdgeAgreeWithTheOracle) {
  constexpr std::int64_t bound = 70000, edge = std::int64_t{1} << 16;
  for (const std::int64_t n : {std::int64_t{1} << 62, ipow(127, 9), std::int64_t{INT64_MAX}}) {
    const auto small = brute_force_candidates(n, bound);  // largest first
    const std::int64_t total = kthsmooth::candidate_count(n), below = std::ssize(small);
    // The first rank from the bottom whose answer is past the edge.
    const std::int64_t past = std::ranges::count_if(small, [&](std::int64_t x) { return x <= edge; }) + 1;
    ASSERT_LT(past, below) << n;
    for (const std::int64_t from_bottom : {std::int64_t{1}, past - 2, past - 1, past, past + 1, below}) {
      EXPECT_EQ(kthsmooth::kth_largest(n, total - from_bottom + 1),
                small[static_cast<std::size_t>(below - from_bottom)])
          << "N=" << n << ", rank " << from_bottom << " from the bottom";
    }
  }
}

}  // namespace
