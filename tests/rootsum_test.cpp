// rootsum's reading of files on threads against the streaming path, and the
// program as a process at every instruction-set level.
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
#include "parallel.hpp"
#include "rootsum.hpp"
#include "rootsum_oracle.hpp"
#include "run_program.hpp"
#include "scan.hpp"

namespace {

using rootsum_tests::perfect_powers;
using testing_support::expect_run;
using testing_support::run_case;
using testing_support::run_options;
using testing_support::run_program;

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
        case 2: text += std::string(static_cast<std::size_t>(rng() % 90), '0') + "8"; break;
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
    // The bytes read that a progress line shows: at least up to where the
    // reading stopped, and no more than the file holds.
    std::atomic<std::int64_t> streamed_done{0};
    const auto expected = rootsum::solve(in, rootsum::counted::yes, &streamed_done);
    in.give_back();
    const off_t expected_at = lseek(streamed_fd, 0, SEEK_CUR);
    close(streamed_fd);
    const auto size = static_cast<std::int64_t>(text.size());
    EXPECT_GE(streamed_done.load(), expected.index() == 0 ? expected_at : 0) << "file " << i;
    EXPECT_LE(streamed_done.load(), size) << "file " << i;
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
      const int fd = open(path.c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      std::atomic<std::int64_t> done{0};
      const auto got =
          rootsum::solve_threads(fd, threads, 16 + static_cast<std::int64_t>(rng() % 80), rootsum::counted::yes, &done);
      const off_t left_at = lseek(fd, 0, SEEK_CUR);
      close(fd);
      EXPECT_GE(done.load(), got.index() == 0 ? left_at : 0) << "file " << i << ", " << threads << " threads";
      EXPECT_LE(done.load(), size) << "file " << i << ", " << threads << " threads";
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
      case 1: v = powers[static_cast<std::size_t>(rng() % powers.size())]; break;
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
    if (rng() % 16 == 0) text.append(static_cast<std::size_t>(rng() % 24), '0');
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
