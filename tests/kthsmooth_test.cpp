// kthsmooth: the prime table, hand-worked answers, the error contract, a
// brute-force oracle over every N up to 2000, and the reference heap walk on
// large N and K.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kthsmooth.hpp"
#include "kthsmooth_model.hpp"
#include "parallel_list.hpp"
#include "running_sum.hpp"
#include "run_program.hpp"
#include "walk.hpp"

namespace {

using testing_support::run_program;

std::int64_t ipow(std::int64_t base, int exp) {
  std::int64_t r = 1;
  while (exp-- > 0) r *= base;
  return r;
}

TEST(PrimeTable, ChIsTrialDivisionUpToTheRoot) {
  for (std::int64_t x : {2, 3, 5, 7, 11, 13, 113, 127}) EXPECT_TRUE(kthsmooth::ch(x)) << x;
  for (std::int64_t x : {4, 9, 25, 49, 121, 128, 91, 126}) EXPECT_FALSE(kthsmooth::ch(x)) << x;
}

TEST(PrimeTable, HoldsThe31PrimesBelow128FromIndexOne) {
  const auto t = kthsmooth::fill();
  EXPECT_EQ(t.cn, 31);
  EXPECT_EQ(t.g[0], 0);
  EXPECT_EQ(t.g[1], 2);
  EXPECT_EQ(t.g[2], 3);
  EXPECT_EQ(t.g[30], 113);
  EXPECT_EQ(t.g[31], 127);
  EXPECT_TRUE(std::all_of(t.g.begin() + 32, t.g.end(), [](std::int64_t v) { return v == 0; }));
  for (std::size_t i = 1; i <= 31; ++i) {
    for (std::int64_t d = 2; d < t.g[i]; ++d) EXPECT_NE(t.g[i] % d, 0) << t.g[i];
    if (i > 1) {
      EXPECT_LT(t.g[i - 1], t.g[i]);
    }
  }
}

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

// The candidates of N by direct factorisation, largest first.
std::vector<std::int64_t> brute_force_candidates(std::int64_t n) {
  std::vector<std::int64_t> found;
  for (std::int64_t m = n; m >= 2; --m) {
    std::int64_t rest = m, largest = 1;
    int omega = 0;
    for (std::int64_t d = 2; d * d <= rest; ++d) {
      for (; rest % d == 0; rest /= d) largest = d, ++omega;
    }
    if (rest > 1) largest = rest, ++omega;
    if (largest > 127) continue;
    std::int64_t power = 1;
    for (int e = 0; e < omega && power <= n; ++e) power *= largest;
    if (power <= n) found.push_back(m);
  }
  return found;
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

std::vector<std::int64_t> listed(std::int64_t n, std::int64_t first, std::int64_t last) {
  std::vector<std::int64_t> all;
  kthsmooth::lister candidates(n, first, last);
  for (auto batch = candidates.next(); !batch.empty(); batch = candidates.next()) {
    EXPECT_LE(batch.size(), kthsmooth::lister::max_batch);
    all.insert(all.end(), batch.begin(), batch.end());
  }
  return all;
}

// The vector running sum gives the scalar one's sums on every length up to
// 100 (whole registers, entries left over, and none), with entries up to
// 2^32 - 1, whose sums wrap alike.
TEST(RunningSum, VectorPathAgreesWithScalar) {
  if (!kthsmooth::detail::running_sum_avx512_here) GTEST_SKIP() << "this processor lacks AVX-512F";
  std::mt19937 rng(11);
  for (std::size_t n = 0; n <= 100; ++n) {
    std::vector<std::uint32_t> entries(n);
    for (auto& x : entries) x = static_cast<std::uint32_t>(rng() >> (rng() % 32));
    auto scalar = entries, vector = entries;
    kthsmooth::detail::running_sum_scalar(scalar);
    kthsmooth::detail::running_sum_avx512(vector);
    ASSERT_EQ(vector, scalar) << n;
  }
}

// The listing of every N up to 2000, whole and by a few rank ranges (ranks
// past the count are not there), against the oracle.
TEST(Lister, AgreesWithDirectFactorisationForEveryNUpTo2000) {
  std::mt19937_64 rng(5);
  for (std::int64_t n = 1; n <= 2000; ++n) {
    const auto expected = n < 2 ? std::vector<std::int64_t>{} : brute_force_candidates(n);
    const auto count = static_cast<std::int64_t>(expected.size());
    ASSERT_EQ(listed(n, 1, INT64_MAX), expected) << "N=" << n;
    const std::int64_t a = 1 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(count + 2));
    const std::int64_t b = a + static_cast<std::int64_t>(rng() % 40) - 5;
    std::vector<std::int64_t> part;
    for (std::int64_t r = a; r <= std::min(b, count); ++r) part.push_back(expected[static_cast<std::size_t>(r - 1)]);
    ASSERT_EQ(listed(n, a, b), part) << "N=" << n << " ranks " << a << ".." << b;
    // The same by values: those in [lo, hi], hi past N and lo below 2 included.
    const std::int64_t lo = static_cast<std::int64_t>(rng() % 2100) - 50,
                       hi = lo + static_cast<std::int64_t>(rng() % 300);
    std::vector<std::int64_t> between, got;
    std::copy_if(expected.begin(), expected.end(), std::back_inserter(between),
                 [&](std::int64_t x) { return lo <= x && x <= hi; });
    kthsmooth::lister by_value(n, kthsmooth::value_range{lo, hi});
    for (auto batch = by_value.next(); !batch.empty(); batch = by_value.next())
      got.insert(got.end(), batch.begin(), batch.end());
    ASSERT_EQ(got, between) << "N=" << n << " values " << lo << ".." << hi;
  }
  EXPECT_THROW(kthsmooth::lister(20, 0, 5), std::out_of_range);
}

// Deep in the lists of large N, across many windows: every value of a range
// is the candidate of its rank, checked on a sample of ranks against
// kth_largest, and the range is strictly decreasing. At N = 10^18 the first
// million candidates take a window that is narrowed and collected again for
// the whole pool filled, and near rank 15 million the buckets' width passes
// 2^32, and their distances from 32 to 64 bits; the whole list of 10^12
// takes a window narrowed for one bucket filled.
TEST(Lister, RangesDeepInALargeListAgreeWithKthLargest) {
  const std::int64_t big = ipow(10, 18), big_count = kthsmooth::candidate_count(big);
  ASSERT_EQ(big_count, 112039859);
  struct range {
    std::int64_t n, first, last;
  };
  for (const auto [n, first, last] :
       {range{big, 1, 1000000}, range{big, 15000000, 15600000}, range{big, 50000000, 50600000},
        range{big, big_count - 400000, big_count + 10}, range{ipow(10, 12), 1, INT64_MAX}}) {
    const std::int64_t count = kthsmooth::candidate_count(n);
    const auto values = listed(n, first, last);
    ASSERT_EQ(static_cast<std::int64_t>(values.size()), std::min(last, count) - first + 1) << first;
    EXPECT_TRUE(std::adjacent_find(values.begin(), values.end(), std::less_equal<>()) == values.end()) << first;
    for (std::size_t i = 0; i < values.size(); i += values.size() / 7) {
      EXPECT_EQ(values[i], kthsmooth::kth_largest(n, first + static_cast<std::int64_t>(i)))
          << "rank " << first + static_cast<std::int64_t>(i);
    }
    EXPECT_EQ(values.back(), kthsmooth::kth_largest(n, std::min(last, count)));
  }
}

// --count and --list through the program: the count against the oracle and
// the closed form, the listing against the standard-input answers.
TEST(Kthsmooth, CountAndListThroughTheProgram) {
  for (std::int64_t n : {std::int64_t{-5}, std::int64_t{1}, std::int64_t{2}, std::int64_t{20}, std::int64_t{1000},
                         ipow(10, 18), std::int64_t{INT64_MAX}}) {
    const auto r = run_program(KTHSMOOTH_PATH, "", {.args = {"--count", "--", std::to_string(n)}});
    const std::int64_t expected = n <= 2000 ? (n < 2 ? 0 : static_cast<std::int64_t>(brute_force_candidates(n).size()))
                                            : kthsmooth::candidate_count(n);
    EXPECT_EQ(r.out, std::to_string(expected) + "\n") << n;
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_EQ(run_program(KTHSMOOTH_PATH, "", {.args = {"--count", "9223372036854775807"}}).out, "309731236\n");
  EXPECT_EQ(run_program(KTHSMOOTH_PATH, "", {.args = {"--list", "20"}}).out,
            "19\n17\n16\n13\n11\n9\n8\n7\n6\n5\n4\n3\n2\n");
  EXPECT_EQ(run_program(KTHSMOOTH_PATH, "", {.args = {"--list", "200", "2", "4"}}).out, "143\n128\n127\n");
  EXPECT_EQ(run_program(KTHSMOOTH_PATH, "", {.args = {"--list", "20", "13", "99"}}).out, "2\n");
  EXPECT_EQ(run_program(KTHSMOOTH_PATH, "", {.args = {"--list", "20", "5", "4"}}).out, "");
  EXPECT_EQ(run_program(KTHSMOOTH_PATH, "", {.args = {"--list", "1"}}).out, "");
  // On threads (as many as the machine has, up to 4) the same bytes.
  const auto one = run_program(KTHSMOOTH_PATH, "", {.args = {"--list", "-j", "1", "1e12", "2", "900000"}});
  const auto four = run_program(KTHSMOOTH_PATH, "", {.args = {"--list", "-j", "4", "1e12", "2", "900000"}});
  EXPECT_EQ(four.status, 0);
  EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 899999);
  EXPECT_TRUE(four.out == one.out) << four.out.size() << " bytes against " << one.out.size();
  const auto zero = run_program(KTHSMOOTH_PATH, "", {.args = {"--list", "20", "0"}});
  EXPECT_EQ(zero.err, "kthsmooth: ranks start at 1, not 0\n");
  EXPECT_EQ(zero.status, 1);
  const auto bad = run_program(KTHSMOOTH_PATH, "", {.args = {"--count", "2x"}});
  EXPECT_EQ(bad.err, "kthsmooth: '2x' is not an integer\n");
  EXPECT_EQ(bad.status, 1);
}

// A reader that stops early ends the listing at once and quietly: SIGPIPE
// kills it as it would any program (status 128 + 13), and with SIGPIPE
// ignored the failed write ends it with status 1 and no message.
TEST(Kthsmooth, AListingCutShortByAClosedPipeEndsQuietly) {
  POSIX_ONLY("/bin/sh, head, SIGPIPE and /dev/full");
  const std::string list = "{ \"$0\" --list 1000000000000000000; echo \"status $?\" >&2; } | head -3";
  const std::string first_three = "929293739471222707\n886070774844654209\n844858180665833083\n";
  const auto killed = run_program("/bin/sh", "", {.args = {"-c", list, KTHSMOOTH_PATH}, .timeout_seconds = 20});
  EXPECT_EQ(killed.out, first_three);
  EXPECT_EQ(killed.err, "status 141\n");
  const auto ignored =
      run_program("/bin/sh", "", {.args = {"-c", "trap '' PIPE; " + list, KTHSMOOTH_PATH}, .timeout_seconds = 20});
  EXPECT_EQ(ignored.out, first_three);
  EXPECT_EQ(ignored.err, "status 1\n");
  const auto full = run_program(KTHSMOOTH_PATH, "", {.args = {"--list", "1000"}, .stdout_path = "/dev/full"});
  EXPECT_EQ(full.err, "kthsmooth: write error: No space left on device\n");
  EXPECT_EQ(full.status, 1);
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

// The deep tables must count and collect exactly what the walk down to the
// compile-time tables does: at random values of every size, at candidates
// and their neighbours (where a table's search lands on an equal product),
// and over windows of values.
TEST(Kthsmooth, DeepTablesCountAndCollectWhatTheShallowWalkDoes) {
  std::mt19937_64 random(11);
  for (const std::int64_t n : {ipow(10, 6), ipow(10, 12), std::int64_t{987654321987654321}, INT64_MAX}) {
    const kthsmooth::detail::counter shallow(n);
    kthsmooth::detail::counter deep(n);
    deep.deepen();
    std::vector<std::int64_t> at;
    for (int i = 0; i < 60; ++i) {
      const double log_x =
          std::uniform_real_distribution<double>(std::log(2.0), std::log(static_cast<double>(n)))(random);
      at.push_back(std::min(n, std::max<std::int64_t>(2, static_cast<std::int64_t>(std::exp(log_x)))));
    }
    for (std::int64_t k = 1; k <= shallow.at_least(2); k = k * 3 + 1) {
      const std::int64_t x = kthsmooth::kth_largest(n, k);
      at.insert(at.end(), {x - 1, x, x + 1});
    }
    for (const std::int64_t x : at) {
      if (x < 2 || x > n) continue;
      ASSERT_EQ(deep.at_least(x), shallow.at_least(x)) << "N=" << n << " x=" << x;
      const std::int64_t hi = std::min(n, x + std::max<std::int64_t>(1000, x / 100000));
      std::vector<std::int64_t> from_deep, from_shallow;
      kthsmooth::detail::capped_vector deep_sink{from_deep}, shallow_sink{from_shallow};
      deep.list(x, hi, deep_sink);
      shallow.list(x, hi, shallow_sink);
      std::sort(from_deep.begin(), from_deep.end());
      std::sort(from_shallow.begin(), from_shallow.end());
      ASSERT_EQ(from_deep, from_shallow) << "N=" << n << " [" << x << ", " << hi << "]";
    }
  }
}

// The listing on threads writes byte for byte what one lister does: whole
// lists and ranges at the top, deep inside and at the bottom, each cut into
// many parts among four threads. Lines end as the platform writes them: in
// CR LF on Windows.
std::string lines_of(std::int64_t n, std::int64_t first, std::int64_t last) {
#ifdef _WIN32
  constexpr std::string_view line_end = "\r\n";
#else
  constexpr std::string_view line_end = "\n";
#endif
  std::string text;
  for (const std::int64_t x : listed(n, first, last)) text.append(std::to_string(x)).append(line_end);
  return text;
}

std::string threaded_listing(std::int64_t n, std::int64_t first, std::int64_t last, unsigned threads) {
  const std::string path = testing_support::scratch_path("numtools_listing");
  FILE* file = std::fopen(path.c_str(), "w+b");
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return {};
  EXPECT_EQ(kthsmooth::list_on_threads(n, first, last, threads, fileno(file)), 0);
  std::string text(static_cast<std::size_t>(lseek(fileno(file), 0, SEEK_END)), '\0');
  std::rewind(file);
  EXPECT_EQ(std::fread(text.data(), 1, text.size(), file), text.size());
  std::fclose(file);
  std::remove(path.c_str());
  return text;
}

TEST(Lister, ThreadsListByteForByteWhatOneListerDoes) {
  const std::int64_t e18 = ipow(10, 18), count18 = kthsmooth::candidate_count(e18);
  struct range {
    std::int64_t n, first, last;
  };
  const range ranges[] = {{ipow(10, 12), 1, kthsmooth::candidate_count(ipow(10, 12))},
                          {ipow(10, 15), 5000000, 5400000},
                          {e18, 1, 300000},
                          {e18, 50000000, 50300000},
                          {e18, count18 - 299999, count18},
                          {INT64_MAX, 298000000, 298200000}};
  for (const auto& [n, first, last] : ranges) {
    const std::string got = threaded_listing(n, first, last, 4), expected = lines_of(n, first, last);
    const auto differ = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin();
    EXPECT_TRUE(got == expected) << "N=" << n << " ranks " << first << ".." << last << ": " << got.size()
                                 << " bytes against " << expected.size() << ", first differing at " << differ;
  }
}

// A write that fails stops every thread, and its errno is the result: a
// reader that went away (SIGPIPE ignored, as a caller may; on Windows the
// pipe's own error, taken for EPIPE), a full device.
TEST(Lister, ThreadsStopAtAClosedPipe) {
  int ends[2];
#ifdef _WIN32
  ASSERT_EQ(_pipe(ends, 1 << 16, _O_BINARY), 0);
#else
  const auto old = std::signal(SIGPIPE, SIG_IGN);
  ASSERT_EQ(pipe(ends), 0);
#endif
  std::thread reader([&] {
    char some[4096];
    EXPECT_GT(read(ends[0], some, sizeof some), 0);
    close(ends[0]);
  });
  EXPECT_EQ(kthsmooth::list_on_threads(ipow(10, 18), 1, kthsmooth::candidate_count(ipow(10, 18)), 4, ends[1]), EPIPE);
  reader.join();
  close(ends[1]);
#ifndef _WIN32
  std::signal(SIGPIPE, old);
#endif
}

TEST(Lister, ThreadsStopAtAFullDevice) {
  POSIX_ONLY("/dev/full");
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_EQ(kthsmooth::list_on_threads(ipow(10, 12), 1, 1000000, 4, full), ENOSPC);
  close(full);
}

}  // namespace
