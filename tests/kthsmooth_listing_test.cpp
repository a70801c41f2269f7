// kthsmooth's listing: against the oracle for every N up to 2000, deep in
// large lists against the query, through the program (a closed pipe
// included), and on threads byte for byte against one lister; the ordered
// pipeline's pieces, which carry its long parts.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "decimal.hpp"
#include "kthsmooth_oracle.hpp"
#include "levels.hpp"
#include "numtools/kthsmooth.hpp"
#include "parallel_list.hpp"
#include "run_program.hpp"
#include "running_sum.hpp"

namespace {

using kthsmooth_tests::brute_force_candidates;
using kthsmooth_tests::ipow;
using testing_support::run_program;

std::vector<std::int64_t> listed(std::int64_t n, std::int64_t first, std::int64_t last) {
  std::vector<std::int64_t> all;
  kthsmooth::lister candidates(n, first, last);
  for (auto batch = candidates.next(); !batch.empty(); batch = candidates.next()) {
    EXPECT_LE(batch.size(), kthsmooth::lister::max_batch);
    all.insert(all.end(), batch.begin(), batch.end());
  }
  return all;
}

// The running sum at every level here gives the scalar one's sums on every
// length up to 100 (whole registers, entries left over, and none), with
// entries up to 2^32 - 1, whose sums wrap alike.
TEST(RunningSum, EveryLevelSumsAsTheScalarPathDoes) {
  const auto levels = numtools::levels_here();
  if (levels.size() == 1) GTEST_SKIP() << "no level here but scalar";
  std::mt19937 rng(11);
  for (std::size_t n = 0; n <= 100; ++n) {
    std::vector<std::uint32_t> entries(n);
    for (auto& x : entries) x = static_cast<std::uint32_t>(rng() >> (rng() % 32));
    auto scalar = entries;
    kthsmooth::detail::running_sum_scalar(scalar);
    for (const auto level : std::span(levels).subspan(1)) {
      auto vector = entries;
      kthsmooth::detail::running_sum(vector, level);
      ASSERT_EQ(vector, scalar) << numtools::isa_name(level) << ", " << n;
    }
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
// the whole pool filled, and near rank 27.6 million the buckets' width passes
// 2^32, and their distances from 32 to 64 bits; the whole list of 10^13
// takes a window narrowed for one bucket filled.
TEST(Lister, RangesDeepInALargeListAgreeWithKthLargest) {
  const std::int64_t big = ipow(10, 18), big_count = kthsmooth::candidate_count(big);
  ASSERT_EQ(big_count, 112039859);
  struct range {
    std::int64_t n, first, last;
  };
  for (const auto [n, first, last] :
       {range{big, 1, 1000000}, range{big, 27300000, 27900000}, range{big, 50000000, 50600000},
        range{big, big_count - 400000, big_count + 10}, range{ipow(10, 13), 1, INT64_MAX}}) {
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

// --count through the program, against the oracle and the closed form, and
// the errors of --count and --list (the listings themselves are checked at
// every level below).
TEST(Kthsmooth, CountAndListErrorsThroughTheProgram) {
  for (std::int64_t n : {std::int64_t{-5}, std::int64_t{1}, std::int64_t{2}, std::int64_t{20}, std::int64_t{1000},
                         ipow(10, 18), std::int64_t{INT64_MAX}}) {
    const auto r = run_program(KTHSMOOTH_PATH, "", {.args = {"--count", "--", std::to_string(n)}});
    const std::int64_t expected = n <= 2000 ? (n < 2 ? 0 : static_cast<std::int64_t>(brute_force_candidates(n).size()))
                                            : kthsmooth::candidate_count(n);
    EXPECT_EQ(r.out, std::to_string(expected) + "\n") << n;
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_EQ(run_program(KTHSMOOTH_PATH, "", {.args = {"--count", "9223372036854775807"}}).out, "309731236\n");
  const auto zero = run_program(KTHSMOOTH_PATH, "", {.args = {"--list", "20", "0"}});
  EXPECT_EQ(zero.err, "kthsmooth: ranks start at 1, not 0\n");
  EXPECT_EQ(zero.status, 1);
  const auto bad = run_program(KTHSMOOTH_PATH, "", {.args = {"--count", "2x"}});
  EXPECT_EQ(bad.err, "kthsmooth: '2x' is not an integer\n");
  EXPECT_EQ(bad.status, 1);
}

// A reader that stops early ends the listing at once and quietly: SIGPIPE
// kills it as it would any program (status 128 + 13), and where there is
// none (ignored, or on Windows) the failed write ends it with status 1 and
// no message. A device that fails every write is an error.
TEST(Kthsmooth, AListingCutShortByAClosedPipeEndsQuietly) {
  const std::string first_three = "929293739471222707\n886070774844654209\n844858180665833083\n";
  for (const bool ignored : {false, true}) {
    const auto cut = run_program(KTHSMOOTH_PATH, "",
                                 {.args = {"--list", "1000000000000000000"},
                                  .stdout_read_limit = first_three.size(),
                                  .sigpipe_ignored = ignored});
    EXPECT_EQ(cut.out, first_three);
    EXPECT_EQ(cut.err, "");
#ifdef _WIN32
    EXPECT_EQ(cut.status, 1);
#else
    EXPECT_EQ(cut.status, ignored ? 1 : 128 + SIGPIPE) << "SIGPIPE ignored: " << ignored;
#endif
  }
  const auto full = run_program(KTHSMOOTH_PATH, "",
                                {.args = {"--list", "1000"}, .stdout_stream = testing_support::stream::unwritable});
  EXPECT_EQ(full.err, "kthsmooth: write error: " + testing_support::unwritable_reason() + "\n");
  EXPECT_EQ(full.status, 1);
}

// The listing on threads writes byte for byte what one lister does: whole
// lists and ranges at the top, deep inside and at the bottom, each cut into
// many parts among four threads. Lines end as the platform writes them (in
// CR LF on Windows), or in LF as the process harness hands a child's
// output back.
#ifdef _WIN32
constexpr std::string_view platform_line_end = "\r\n";
#else
constexpr std::string_view platform_line_end = "\n";
#endif
std::string lines_of(std::int64_t n, std::int64_t first, std::int64_t last,
                     std::string_view line_end = platform_line_end) {
  std::string text;
  for (const std::int64_t x : listed(n, first, last)) text.append(std::to_string(x)).append(line_end);
  return text;
}

std::string threaded_listing(std::int64_t n, std::int64_t first, std::int64_t last, unsigned threads,
                             std::optional<kthsmooth::part_sizes> sizes = std::nullopt) {
  const std::string path = testing_support::scratch_path("numtools_listing");
  FILE* file = std::fopen(path.c_str(), "w+b");
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return {};
  // The progress counter the writer keeps ends at the listing's length.
  std::atomic<std::int64_t> written{0};
  EXPECT_EQ(kthsmooth::list_on_threads(n, first, last, threads, fileno(file), &written, sizes), 0);
  EXPECT_EQ(written.load(), last - first + 1);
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

// A part longer than its slot goes to the writer a slotful at a time, once
// the parts before it are written, its lines cut nowhere but at their ends:
// parts of 50,000 lines in slots of 4 KiB, and of one line's room (a
// hand-over for every line).
TEST(Lister, PartsLongerThanTheirSlotsListTheSameBytes) {
  struct row {
    std::int64_t first, last;
    kthsmooth::part_sizes sizes;
  };
  const row rows[] = {{1000000, 1300000, {50000, 4096}}, {1, 6000, {1500, numtools::line_room}}};
  for (const auto& [first, last, sizes] : rows) {
    const std::string got = threaded_listing(ipow(10, 18), first, last, 4, sizes);
    EXPECT_TRUE(got == lines_of(ipow(10, 18), first, last)) << "ranks " << first << ".." << last << " in slots of "
                                                            << sizes.slot_bytes << " bytes: " << got.size() << " bytes";
  }
}

// The listing as a process at each instruction-set level this machine runs
// (NUMTOOLS_ISA in its environment): small lists against the candidates,
// and long ones byte for byte what the scalar level writes, on one thread
// and on four (threads list from 2^20 lines on, so the first range is that
// long); the scalar level's against what std::to_string makes of the
// lister's values. Their values have up to 12 digits, 15 and 16, and 18:
// the AVX-512 lines four and two to a register, and the groups it leaves
// to the scalar lines.
class ListingAtEachLevel : public ::testing::TestWithParam<numtools::isa_level> {
 protected:
  static testing_support::run_result list(std::vector<std::string> args, numtools::isa_level level) {
    args.insert(args.begin(), "--list");
    return run_program(KTHSMOOTH_PATH, "", {.args = args, .env = {testing_support::isa_setting(level)}});
  }
  testing_support::run_result list(std::vector<std::string> args) const { return list(std::move(args), GetParam()); }
};

TEST_P(ListingAtEachLevel, SmallListsAreTheCandidates) {
  EXPECT_EQ(list({"20"}).out, "19\n17\n16\n13\n11\n9\n8\n7\n6\n5\n4\n3\n2\n");
  EXPECT_EQ(list({"200", "2", "4"}).out, "143\n128\n127\n");
  EXPECT_EQ(list({"20", "13", "99"}).out, "2\n");
  EXPECT_EQ(list({"20", "5", "4"}).out, "");
  EXPECT_EQ(list({"1"}).out, "");
}

TEST_P(ListingAtEachLevel, LongListsAreByteForByteTheScalarLevels) {
  const std::int64_t e18 = ipow(10, 18), count18 = kthsmooth::candidate_count(e18);
  struct range {
    std::int64_t n, first, last;
  };
  const range ranges[] = {{ipow(10, 12), 2, 1100000},
                          {ipow(10, 16), 1, 300000},
                          {e18, 1, 200000},
                          {e18, 50000000, 50200000},
                          {e18, count18 - 199999, count18}};
  for (const auto& [n, first, last] : ranges) {
    for (const char* threads : {"1", "4"}) {
      const std::vector<std::string> args = {"-j", threads, std::to_string(n), std::to_string(first),
                                             std::to_string(last)};
      const std::string expected = GetParam() == numtools::isa_level::scalar
                                       ? lines_of(n, first, last, "\n")
                                       : list(args, numtools::isa_level::scalar).out;
      const auto r = list(args);
      const auto differ =
          std::mismatch(r.out.begin(), r.out.end(), expected.begin(), expected.end()).first - r.out.begin();
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(r.out == expected) << "N=" << n << " ranks " << first << ".." << last << " on " << threads
                                     << " threads: " << r.out.size() << " bytes against " << expected.size()
                                     << ", first differing at " << differ;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, ListingAtEachLevel, ::testing::ValuesIn(numtools::levels_here()),
                         testing_support::level_name);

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

// A device that fails every write: /dev/full, or on Windows a file opened
// for reading only.
TEST(Lister, ThreadsStopAtAnUnwritableDevice) {
#ifdef _WIN32
  const std::string path = testing_support::scratch_path("numtools_lister_read_only");
  std::fclose(std::fopen(path.c_str(), "wb"));
  const int unwritable = _open(path.c_str(), _O_RDONLY | _O_BINARY);
  const int reason = EACCES;
#else
  const int unwritable = open("/dev/full", O_WRONLY);
  const int reason = ENOSPC;
#endif
  ASSERT_GE(unwritable, 0);
  EXPECT_EQ(kthsmooth::list_on_threads(ipow(10, 12), 1, 1000000, 4, unwritable), reason);
  close(unwritable);
}

}  // namespace
