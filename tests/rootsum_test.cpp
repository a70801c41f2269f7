// rootsum: power_root against exact enumeration of the perfect powers and
// against the plain pow-based search, and the program's output and error
// contract.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "rootsum.hpp"
#include "parallel.hpp"
#include "scan.hpp"
#include "rootsum_model.hpp"
#include "levels.hpp"
#include "run_program.hpp"

#include <atomic>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

using testing_support::expect_run;
using testing_support::run_case;
using testing_support::run_options;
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
  std::int64_t fast = 0;
  std::int32_t plain = 0;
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

// sum_of_roots and the array decide on either instruction set against
// power_root one value at a time: every perfect power and its neighbours,
// the 32-bit limits and random values, in arrays of lengths that leave every
// remainder of a batch and of a vector.
TEST(SumOfRoots, AgreesWithPowerRootOnEveryInstructionSet) {
  std::vector<std::int32_t> pool = {0, 1, -1, 2, INT32_MAX, INT32_MIN, INT32_MIN + 1, 46340 * 46340, 1 << 30};
  for (const auto& [v, base] : perfect_powers()) {
    for (std::int64_t d = -1; d <= 1; ++d) {
      if (v + d <= INT32_MAX) pool.push_back(static_cast<std::int32_t>(v + d));
    }
  }
  std::mt19937 rng(77);
  for (int i = 0; i < 50000; ++i) pool.push_back(static_cast<std::int32_t>(rng()));
  std::shuffle(pool.begin(), pool.end(), rng);
  for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{9},
                                   std::size_t{4095}, std::size_t{4096}, std::size_t{4097}, pool.size()}) {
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

// A text in a buffer with the padding scan_fast may read on either side,
// filled with digits so that a scanner that used it would go wrong.
struct padded {
  std::string buffer;
  std::string_view text;
  padded(std::string_view s, std::size_t offset) : buffer(16 + offset + s.size() + 64, '7') {
    buffer.replace(16 + offset, s.size(), s);
    text = std::string_view(buffer).substr(16 + offset, s.size());
  }
};

void expect_same_scan(std::string_view text, std::int64_t limit, const std::string& what) {
  rootsum::tally expected;
  const auto stop = rootsum::scan_scalar(text, limit, expected);
  for (const auto use : numtools::levels_here()) {
    for (std::size_t offset = 0; offset < 64; ++offset) {
      const padded p(text, offset);
      rootsum::tally got;
      const auto s = rootsum::scan_fast(p.text, limit, got, use);
      ASSERT_EQ(s.at, stop.at) << what << " offset " << offset;
      ASSERT_EQ(s.bad, stop.bad) << what << " offset " << offset;
      ASSERT_EQ(got.values, expected.values) << what;
      ASSERT_EQ(got.sum, expected.sum) << what;
      ASSERT_EQ(got.nonpowers, expected.nonpowers) << what;
    }
  }
}

// The fast scanner against the scalar one, with either instruction set, at
// every offset from a 64-byte block: tokens of every byte class, sign,
// length (across block edges) and the 32-bit limits, cut at every count.
TEST(Scan, FastAgreesWithScalarAtEveryBlockOffset) {
  std::vector<std::string> crafted = {
      "",
      " ",
      "0",
      "-0",
      "+0",
      "4 8 9",
      "2147483647",
      "2147483648",
      "-2147483648",
      "-2147483649",
      "4294967296",
      "00000000000000000000000000000000000000000000000000000000000000000000000064",
      "+",
      "-",
      "+-5",
      "5-",
      "1x",
      "x",
      std::string("1\0 2", 4),
      "\x80",
      "\xff"
      "9",
      "9999999999",
      "99999999999",
      "1000000000",
      "-1000000000",
      "12345678",
      "123456789",
      "+123456789",
      "0012345678",
      std::string(63, ' ') + "16 " + std::string(70, '0') + "9\t\n\v\f\r-8",
      // whole blocks that end inside a token
      std::string(61, ' ') + "125",
      std::string(120, ' ') + "-8 4 x",
      "1 " + std::string(126, '0'),
      // 15 to 17 bytes: the longest tokens converted without the parser, and the first past them
      "000000000000064",
      "-000000000000064",
      "+0000000000000064",
      "0000002147483647",
      "0000002147483648",
      "-000002147483648",
      "-000002147483649",
      "9999999999999999",
      "-999999999999999",
      "00000000000000008",
  };
  // More values than one batch holds, with a bad token among the later ones;
  // and long texts (so that blocks are scanned without the per-token checks)
  // with one-byte tokens, bare signs, and tokens of 17 bytes or more, valid
  // with leading zeros and invalid with a digit beyond the last 16.
  std::string many, many_bad, many_long, many_short;
  for (int i = 0; i < 700; ++i) {
    many.append(std::to_string(i * i - 300)).append(i % 7 ? " " : "\n");
    many_bad.append(i == 611 ? "6-11" : std::to_string(i * 37)).append(" ");
    if (i % 5 == 0) many_long.append(i % 2 ? "-" : "+").append(17 + static_cast<std::size_t>(i % 40), '0');
    many_long.append(std::to_string(i)).append(" ");
    many_short.append(std::to_string(i % 10)).append(i % 3 ? " " : "\n");
  }
  crafted.push_back(many);
  crafted.push_back(many_bad);
  crafted.push_back(many_long);
  crafted.push_back(many_short);
  // Blocks start at multiples of 64 from the text's start: each of these
  // tokens lies inside the third block, after 64 one-byte values.
  for (const char* inside : {"10000000000000005", "-00000000000000000007", "+0000000000000000002147483648", "-", "+"}) {
    crafted.push_back(many_short.substr(0, 128) + inside + " " + many_short.substr(128));
  }
  // A bare sign as the last byte of the second block, carried into the third.
  for (const char* sign : {" - ", " + "}) crafted.push_back(many_short.substr(0, 126) + sign + many_short.substr(126));
  for (std::size_t i = 0; i < crafted.size(); ++i) {
    for (std::int64_t limit : {0, 1, 2, 3, 130, 1000})
      expect_same_scan(crafted[i], limit, "crafted text " + std::to_string(i));
  }
  std::mt19937_64 rng(11);
  const char* spaces = " \t\n\v\f\r";
  for (int i = 0; i < 300; ++i) {
    std::string text;
    const auto tokens = 1 + rng() % 40;
    for (unsigned j = 0; j < tokens; ++j) {
      switch (rng() % 8) {
        case 0: text += std::to_string(static_cast<std::int32_t>(rng())); break;
        case 1:
          text.append(rng() % 2 ? "+" : "-").append(std::to_string(rng() % 100000));
          break;  // not "+" + ...: GCC 12 -O3 warns
        case 2: text += std::string(rng() % 70, '0') + std::to_string(rng() % 50000); break;
        case 3: text += std::to_string(static_cast<std::int64_t>(rng() % 10000000000)); break;
        case 4: text += static_cast<char>(rng() % 256); break;
        default: text += std::to_string(rng() % 46341 * (rng() % 46341)); break;
      }
      const auto gap = rng() % 3 + (j + 1 < tokens ? 1 : 0);
      for (unsigned k = 0; k < gap; ++k) text += spaces[rng() % 6];
    }
    expect_same_scan(text, static_cast<std::int64_t>(rng() % (tokens + 2)), "random text " + std::to_string(i));
    expect_same_scan(text, INT64_MAX, "random text " + std::to_string(i));
  }
}

// NUMTOOLS_ISA takes a level the processor has and refuses any other, on
// processors of every kind (their features given, not this one's); unset
// or empty, it leaves the widest. NUMTOOLS_SCAN, its old name, is read only
// where NUMTOOLS_ISA is not set, and a refusal names the variable read.
TEST(Isa, TheChosenLevelIsTakenOrRefused) {
  using numtools::isa_level;
  const numtools::cpu_features none{}, sse2{true, false, false}, avx2{true, true, false}, avx512{true, true, true};
  struct row {
    const char* isa;
    const char* scan;
    numtools::cpu_features f;
    std::variant<isa_level, std::string> expected;
    bool with_x86_layers = true;
  };
  const row rows[] = {
      {nullptr, nullptr, avx512, isa_level::avx512},
      {"", nullptr, avx2, isa_level::avx2},
      {nullptr, "", sse2, isa_level::sse2},
      {nullptr, nullptr, none, isa_level::scalar},
      {"avx512", nullptr, avx512, isa_level::avx512},
      {"avx2", nullptr, avx512, isa_level::avx2},
      {"sse2", nullptr, avx512, isa_level::sse2},
      {"scalar", nullptr, avx512, isa_level::scalar},
      {"scalar", nullptr, none, isa_level::scalar},
      {"avx512", nullptr, avx2, "NUMTOOLS_ISA=avx512 asks for AVX-512 with VBMI2, which this processor lacks"},
      {"avx2", nullptr, sse2, "NUMTOOLS_ISA=avx2 asks for AVX2 and BMI2, which this processor lacks"},
      {"sse2", nullptr, none, "NUMTOOLS_ISA=sse2 asks for SSE2, which this processor lacks"},
      {"AVX2", nullptr, avx512, "NUMTOOLS_ISA=AVX2 is none of avx512, avx2, sse2 and scalar"},
      {"avx1024", nullptr, avx512, "NUMTOOLS_ISA=avx1024 is none of avx512, avx2, sse2 and scalar"},
      // The old name, alone and beside the new one.
      {nullptr, "sse2", avx512, isa_level::sse2},
      {"", "scalar", avx2, isa_level::scalar},
      {nullptr, "avx512", avx2, "NUMTOOLS_SCAN=avx512 asks for AVX-512 with VBMI2, which this processor lacks"},
      {"avx2", "sse2", avx512, isa_level::avx2},
      {"avx2", "avx1024", avx512, isa_level::avx2},
      {"avx1024", "avx2", avx512, "NUMTOOLS_ISA=avx1024 is none of avx512, avx2, sse2 and scalar"},
      // A build without the x86 layers has only scalar, whatever the processor.
      {nullptr, nullptr, avx512, isa_level::scalar, false},
      {"scalar", nullptr, avx512, isa_level::scalar, false},
      {"sse2", nullptr, avx512,
       "NUMTOOLS_ISA=sse2 asks for SSE2, which this build leaves out (NUMTOOLS_X86_LAYERS=OFF)", false},
      {nullptr, "avx2", none,
       "NUMTOOLS_SCAN=avx2 asks for AVX2 and BMI2, which this build leaves out (NUMTOOLS_X86_LAYERS=OFF)", false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(numtools::choose_isa(r.isa, r.scan, r.f, r.with_x86_layers), r.expected)
        << (r.isa ? r.isa : "(unset)") << ", " << (r.scan ? r.scan : "(unset)");
  }
}

// Both programs that have code for several levels refuse a choice they
// cannot follow before they read anything, naming the variable set; and
// the levels here are taken under either name.
TEST(Isa, TheProgramsRefuseWhatTheyCannotFollow) {
  struct row {
    const char* path;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string err;
  };
  const row rows[] = {
      {ROOTSUM_PATH,
       {},
       {"NUMTOOLS_ISA=avx1024"},
       "rootsum: NUMTOOLS_ISA=avx1024 is none of avx512, avx2, sse2 and scalar\n"},
      {ROOTSUM_PATH,
       {},
       {"NUMTOOLS_SCAN=avx1024"},
       "rootsum: NUMTOOLS_SCAN=avx1024 is none of avx512, avx2, sse2 and scalar\n"},
      {ROOTSUM_PATH,
       {},
       {"NUMTOOLS_ISA=AVX2", "NUMTOOLS_SCAN=avx2"},
       "rootsum: NUMTOOLS_ISA=AVX2 is none of avx512, avx2, sse2 and scalar\n"},
      {KTHSMOOTH_PATH,
       {"--list", "20"},
       {"NUMTOOLS_ISA=sse"},
       "kthsmooth: NUMTOOLS_ISA=sse is none of avx512, avx2, sse2 and scalar\n"},
      {KTHSMOOTH_PATH,
       {"20", "3"},
       {"NUMTOOLS_SCAN=avx"},
       "kthsmooth: NUMTOOLS_SCAN=avx is none of avx512, avx2, sse2 and scalar\n"},
  };
  for (const auto& r : rows) {
    const auto refused = run_program(r.path, "1 4", {.args = r.args, .env = r.env});
    EXPECT_EQ(refused.status, 2) << r.err;
    EXPECT_EQ(refused.out, "") << r.err;
    EXPECT_EQ(refused.err, r.err);
  }
  for (const auto level : numtools::levels_here()) {
    for (const char* variable : {"NUMTOOLS_ISA=", "NUMTOOLS_SCAN="}) {
      const auto taken =
          run_program(ROOTSUM_PATH, "3 4 8 10", {.env = {variable + std::string(numtools::isa_name(level))}});
      EXPECT_EQ(taken.out, "14\n") << variable << numtools::isa_name(level);
      EXPECT_EQ(taken.status, 0) << variable << numtools::isa_name(level);
    }
  }
}

// Every perfect square and higher power below 2^31 and their neighbours,
// the values where the vector square roots and table probes could slip, in
// texts of a thousand values so that a mismatch is found near where it is.
TEST(Scan, FastAgreesWithScalarOnEverySquareAndPower) {
  std::vector<std::int64_t> values;
  for (std::int64_t r = 0; r * r <= INT32_MAX; ++r) values.push_back(r * r);
  for (const auto& [v, base] : perfect_powers()) values.push_back(v);
  std::string text;
  std::size_t in_text = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (std::int64_t d = -1; d <= 1; ++d) {
      if (values[i] + d <= INT32_MAX) text.append(std::to_string(values[i] + d)).append(" ");
    }
    if (++in_text == 333 || i + 1 == values.size()) {
      rootsum::tally expected;
      rootsum::scan_scalar(text, INT64_MAX, expected);
      for (const auto use : numtools::levels_here()) {
        rootsum::tally got;
        rootsum::scan_fast(padded(text, 0).text, INT64_MAX, got, use);
        ASSERT_EQ(got.sum, expected.sum) << text.substr(0, 40);
        ASSERT_EQ(got.nonpowers, expected.nonpowers) << text.substr(0, 40);
      }
      text.clear();
      in_text = 0;
    }
  }
}

// The threaded path on a regular file against the streaming one, on random
// files cut into chunks of a few dozen bytes (so tokens straddle chunk edges
// everywhere) with 1 to 8 threads: the same answer or the same error, and
// the file offset left where the streaming reader leaves it (just after the
// last value used, at a bad token, or at the end). The files hold bad
// tokens before and after the count-th value, and end early.
TEST(Threads, AgreeWithTheStreamingPathOnRegularFiles) {
  const std::string path = testing_support::scratch_path("numtools_threads_values");
  std::mt19937_64 rng(21);
  for (int i = 0; i < 200; ++i) {
    const int values = static_cast<int>(rng() % 400);
    std::string text = "  " + std::to_string(static_cast<int>(rng() % 450) - 20);
    text += rng() % 2 ? "\n" : " ";
    for (int v = 0; v < values; ++v) {
      switch (rng() % 40) {
        case 0: text += "x1"; break;
        case 1: text += "99999999999"; break;
        case 2: text += std::string(rng() % 90, '0') + "8"; break;
        default: {  // two draws in sequence: the operands of >> are evaluated in no fixed order
          const auto draw = static_cast<std::int32_t>(rng());
          text += std::to_string(draw >> (rng() % 32));
        }
      }
      text += " \t\n"[rng() % 3];
    }
    text += "tail";
    { std::ofstream(path, std::ios::binary) << text; }
    const int streamed_fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(streamed_fd, 0);
    numtools::token_reader in(streamed_fd);
    const auto expected = rootsum::solve(in);
    in.give_back();
    const off_t expected_at = lseek(streamed_fd, 0, SEEK_CUR);
    close(streamed_fd);
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
      const int fd = open(path.c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      const auto got = rootsum::solve_threads(fd, threads, 16 + static_cast<std::int64_t>(rng() % 80));
      const off_t left_at = lseek(fd, 0, SEEK_CUR);
      close(fd);
      ASSERT_EQ(got.index(), expected.index()) << "file " << i << ", " << threads << " threads";
      EXPECT_EQ(left_at, expected_at) << "file " << i << ", " << threads << " threads";
      if (const auto* e = std::get_if<rootsum::error>(&expected)) {
        EXPECT_EQ(std::get<rootsum::error>(got).message, e->message) << "file " << i;
        continue;
      }
      EXPECT_EQ(std::get<rootsum::totals>(got).sum, std::get<rootsum::totals>(expected).sum) << "file " << i;
      EXPECT_EQ(std::get<rootsum::totals>(got).nonpowers, std::get<rootsum::totals>(expected).nonpowers)
          << "file " << i;
    }
  }
  std::remove(path.c_str());
}

// rootsum as a process at each instruction-set level this machine runs:
// the same answers and messages at every level, on texts within a block and
// on a file long enough for every path of the block scanner and for the
// threads.
class RootsumAtEachLevel : public ::testing::TestWithParam<numtools::isa_level> {
 protected:
  run_options at_level(run_options options = {}) const {
    options.env.push_back(testing_support::isa_setting(GetParam()));
    return options;
  }
};

TEST_P(RootsumAtEachLevel, SumsTheBasesAndReportsTheNonPowers) {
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
  for (const auto& c : cases) expect_run(ROOTSUM_PATH, c, at_level());
}

TEST_P(RootsumAtEachLevel, InputWithoutAnAnswerIsAnError) {
  const run_case cases[] = {
      {"", "", "rootsum: missing count\n", 1},
      {"\n \t", "", "rootsum: missing count\n", 1},
      {"x 1", "", "rootsum: 'x' is not an integer\n", 1},
      {"2.0 1 2", "", "rootsum: '2.0' is not an integer\n", 1},
      {"2147483648 1", "", "rootsum: '2147483648' is out of the signed 32-bit range\n", 1},
      {"-2147483649", "", "rootsum: '-2147483649' is out of the signed 32-bit range\n", 1},
      {"2 1 abc", "", "rootsum: value 2 at byte 4: 'abc' is not an integer\n", 1},
      {"2 4 0x10", "", "rootsum: value 2 at byte 4: '0x10' is not an integer\n", 1},
      {"2 2147483648 4294967296", "", "rootsum: value 1 at byte 2: '2147483648' is out of the signed 32-bit range\n",
       1},
      {"1 4294967300", "", "rootsum: value 1 at byte 2: '4294967300' is out of the signed 32-bit range\n", 1},
      {"1 -99999999999999999999", "",
       "rootsum: value 1 at byte 2: '-99999999999999999999' is out of the signed 32-bit range\n", 1},
      {"1 2147488280", "", "rootsum: value 1 at byte 2: '2147488280' is out of the signed 32-bit range\n",
       1},  // 46341^2 - 1
      {"5 10 20 30 4x4 50", "", "rootsum: value 4 at byte 11: '4x4' is not an integer\n", 1},
      {" \t3\r\n1\n\n-\n", "", "rootsum: value 2 at byte 8: '-' is not an integer\n", 1},
      {"3 1 2", "", "rootsum: expected 3 values, got 2\n", 1},
      {"1", "", "rootsum: expected 1 value, got 0\n", 1},
  };
  for (const auto& c : cases) expect_run(ROOTSUM_PATH, c, at_level());
}

// A file of 1.2 million values, past the 8 MiB at which two threads share
// it: squares and higher powers and their neighbours, random and small
// values, the 32-bit limits, signs and leading zeros (some past 16 bytes),
// in every kind of white space; the sum and the non-powers taken in the
// test by power_root, a value at a time. Then the same with a bad token
// near the end, named by its index and offset. Each on one thread, on four
// and from a pipe.
TEST_P(RootsumAtEachLevel, ALongFileGivesWhatPowerRootGives) {
  std::vector<std::int64_t> powers;
  for (const auto& [v, base] : perfect_powers()) powers.push_back(v);
  std::mt19937_64 rng(2024);
  constexpr int count = 1200000;
  std::string text = std::to_string(count) + "\n";
  std::int64_t sum = 0, nonpowers = 0;
  std::size_t bad_at = 0;
  for (int i = 0; i < count; ++i) {
    std::int64_t v = 0;
    switch (rng() % 8) {
      case 0: v = static_cast<std::int64_t>(rng() % 46341) * static_cast<std::int64_t>(rng() % 46341); break;
      case 1: v = powers[rng() % powers.size()]; break;
      case 2: v = static_cast<std::int64_t>(rng() % 2001) - 1000; break;
      case 3: v = rng() % 2 ? INT32_MAX : INT32_MIN; break;
      default: v = static_cast<std::int32_t>(rng()); break;
    }
    if (rng() % 4 == 0 && v > INT32_MIN && v < INT32_MAX) v += static_cast<std::int64_t>(rng() % 3) - 1;
    const auto x = static_cast<std::int32_t>(v);
    sum += rootsum::power_root(x, nonpowers);
    if (i == count - 5000) bad_at = text.size();
    const std::string digits = std::to_string(x < 0 ? -std::int64_t{x} : x);
    if (x < 0) {
      text += '-';
    } else if (rng() % 8 == 0) {
      text += '+';
    }
    if (rng() % 16 == 0) text.append(rng() % 24, '0');
    text += digits;
    text += " \t\n\r\v\f"[rng() % 6];
    if (rng() % 32 == 0) text += "\r\n";
  }
  // (A file of its own: ctest runs the levels side by side.)
  const std::string path = ::testing::TempDir() + "numtools_level_values_" + std::to_string(::getpid());
  { std::ofstream(path, std::ios::binary) << text; }
  const std::string answer = std::to_string(sum) + "\n", report = std::to_string(nonpowers) + " nonpowers\n";
  for (const auto& args : {std::vector<std::string>{"-j", "1", path}, std::vector<std::string>{"-j", "4", path}}) {
    const auto r = run_program(ROOTSUM_PATH, "", at_level({.args = args}));
    EXPECT_EQ(r.out, answer) << args[1] << " threads";
    EXPECT_EQ(r.err, report) << args[1] << " threads";
  }
  const auto piped = run_program(ROOTSUM_PATH, text, at_level());
  EXPECT_EQ(piped.out, answer);
  EXPECT_EQ(piped.err, report);

  const std::size_t token_end = text.find_first_of(" \t\n\r\v\f", bad_at);
  text.replace(bad_at, token_end - bad_at, "12x4");
  { std::ofstream(path, std::ios::binary) << text; }
  const std::string bad = "rootsum: value " + std::to_string(count - 4999) + " at byte " + std::to_string(bad_at) +
                          ": '12x4' is not an integer\n";
  for (const auto& args : {std::vector<std::string>{"-j", "1", path}, std::vector<std::string>{"-j", "4", path}}) {
    const auto r = run_program(ROOTSUM_PATH, "", at_level({.args = args}));
    EXPECT_EQ(r.out, "") << args[1] << " threads";
    EXPECT_EQ(r.err, bad) << args[1] << " threads";
    EXPECT_EQ(r.status, 1) << args[1] << " threads";
  }
  EXPECT_EQ(run_program(ROOTSUM_PATH, text, at_level()).err, bad);
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Levels, RootsumAtEachLevel, ::testing::ValuesIn(numtools::levels_here()),
                         testing_support::level_name);

}  // namespace
