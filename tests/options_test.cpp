// The command-line forms beside the standard-input ones: expressions and
// negative numbers as operands, the spellings of options, kthsmooth --rank,
// and rootsum's --quiet, --no-count, places of bad values and named files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "numtools/kthsmooth.hpp"
#include "run_program.hpp"

namespace {

using testing_support::run_program;

struct row {
  std::string path;
  std::vector<std::string> args;
  std::string out, err;
  int status;
};

void expect_rows(const std::vector<row>& rows, const std::string& input = "") {
  for (const auto& r : rows) {
    std::string shown;
    for (const auto& a : r.args) shown += " " + a;
    const auto got = run_program(r.path, input, {.args = r.args});
    EXPECT_EQ(got.out, r.out) << shown;
    EXPECT_EQ(got.err, r.err) << shown;
    EXPECT_EQ(got.status, r.status) << shown;
  }
}

// Each expression gives what its decimal value gives, wherever kthsmooth
// takes a number; a bad one is named in the message.
TEST(Options, ExpressionsAreTheirDecimalValues) {
  const std::string k = KTHSMOOTH_PATH;
  const std::string max = "9223372036854775807";
  const std::vector<std::pair<std::string, std::string>> same = {
      {"1e18", "1000000000000000000"},
      {"10^18", "1000000000000000000"},
      {"(10^9)^2", "1000000000000000000"},
      {"2^63-1", max},
      {"3*10^17+7", "300000000000000007"},
      {"1.5e9", "1500000000"},
      {"2^10", "1024"},
      {"20e-0", "20"},
      {".2e2", "20"},
      {"200e-1", "20"},
      {std::string("2.").append(39, '0') + "e1", "20"},
      {std::string("0e").append(43, '7'), "0"},
      {std::string(30000, '(') + std::string("20").append(30000, ')'), "20"},
      {std::string(65534, '+') + "20", "20"},
      {std::string("+").append(65533, '-') + "20", "-20"}};
  for (const auto& [expression, decimal] : same) {
    if (testing_support::too_long_for_windows(expression)) continue;
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"N", "10"}, {"--count", "N"}, {"--rank", "N", "1000"}, {"--list", "N", "3", "5"}, {"1000", "N"}}) {
      std::vector<std::string> with_expression, with_decimal;
      for (const auto& a : args) {
        with_expression.push_back(a == "N" ? expression : a);
        with_decimal.push_back(a == "N" ? decimal : a);
      }
      const auto a = run_program(k, "", {.args = with_expression});
      const auto b = run_program(k, "", {.args = with_decimal});
      EXPECT_EQ(a.out, b.out) << expression << " in " << args[0];
      EXPECT_EQ(a.err, b.err) << expression << " in " << args[0];
      EXPECT_EQ(a.status, b.status) << expression << " in " << args[0];
    }
  }
  expect_rows({
      {k, {"10^-1"}, "", "kthsmooth: '10^-1' is not an integer: negative exponent\n", 1},
      {k, {"1e-3"}, "", "kthsmooth: '1e-3' is not an integer: negative exponent\n", 1},
      {k, {"2^"}, "", "kthsmooth: '2^' is not an integer: missing number at the end\n", 1},
      {k, {"2**3"}, "", "kthsmooth: '2**3' is not an integer: missing number before '*'\n", 1},
      {k, {"(2^3"}, "", "kthsmooth: '(2^3' is not an integer: missing ')'\n", 1},
      {k, {"2^63"}, "", "kthsmooth: '2^63' is out of the signed 64-bit range\n", 1},
      {k, {"--count", "10^19"}, "", "kthsmooth: '10^19' is out of the signed 64-bit range\n", 1},
      {k, {"20", "1.5"}, "", "kthsmooth: '1.5' is not an integer\n", 1},
      {k, {"1.5e-0"}, "", "kthsmooth: '1.5e-0' is not an integer: not a whole number\n", 1},
      {k, {"2+\x01"}, "", "kthsmooth: '2+\\x01' is not an integer: missing number before '\\x01'\n", 1},
      {k, {"2+'"}, "", "kthsmooth: '2+\\'' is not an integer: missing number before '\\''\n", 1},
      {k,
       {std::string(20000, '(') + "20"},
       "",
       std::string("kthsmooth: '").append(40, '(') + std::string("\u2026").append(18, '(') +
           "20' is not an integer: missing ')'\n",
       1},
  });
  // Standard input stays strict.
  const auto strict = run_program(k, "1e18 10");
  EXPECT_EQ(strict.err, "kthsmooth: '1e18' is not an integer\n");
  EXPECT_EQ(strict.status, 1);
}

// An argument that starts with '-' and a digit or '.' is a number; "--"
// still works, and other dashed arguments are still options.
TEST(Options, NegativeNumbersNeedNoDoubleDash) {
  const std::string k = KTHSMOOTH_PATH, p = POWEREQ_PATH;
  expect_rows({
      {k, {"20", "-3"}, "19\n", "", 0},
      {k, {"--", "20", "-3"}, "19\n", "", 0},
      {k, {"-20"}, "", "kthsmooth: there are no candidates for N=-20\n", 1},
      {k, {"--rank", "20", "-5"}, "13\n", "", 0},
      {k, {"--list", "20", "-1"}, "", "kthsmooth: ranks start at 1, not -1\n", 1},
      {p, {"-3", "-4", "5"}, "2\n", "", 0},
      {p, {"1e2000", "-1e2000", "1e2000"}, "-1\n", "", 0},
      {p, {"-.5", "-.5", "-1"}, "1\n", "", 0},
      {p, {"-x", "1", "1"}, "", "powereq: invalid option '-x'\nTry 'powereq --help' for more information.\n", 2},
  });
}

TEST(Options, EveryProgramTakesTheUsualSpellings) {
  const std::string k = KTHSMOOTH_PATH, r = ROOTSUM_PATH;
  expect_rows({
      {k, {"--count=20"}, "13\n", "", 0},
      {k, {"-c20"}, "13\n", "", 0},
      {k, {"-c", "20"}, "13\n", "", 0},
      {k, {"20", "--count"}, "13\n", "", 0},
      {k, {"--list=20", "1", "3"}, "19\n17\n16\n", "", 0},
      {k, {"-l20", "12"}, "3\n2\n", "", 0},
      {k, {"--rank=20", "16"}, "3\n", "", 0},
      {k, {"-r", "20", "16"}, "3\n", "", 0},
  });
  for (const std::string& path : {std::string(KTHSMOOTH_PATH), std::string(ROOTSUM_PATH), std::string(POWEREQ_PATH)}) {
    const auto h = run_program(path, "", {.args = {"-h"}});
    const auto help = run_program(path, "", {.args = {"--help"}});
    EXPECT_EQ(h.status, 0) << path;
    EXPECT_EQ(h.out, help.out) << path;
  }
  // -j 0 is the default, for rootsum and for a batch.
  const auto zero = run_program(r, "3 4 8 9", {.args = {"-j", "0"}});
  EXPECT_EQ(zero.out, "7\n");
  const auto batch = run_program(k, "20 3\n", {.args = {"--batch", "-j0"}});
  EXPECT_EQ(batch.out, "16\n");
}

// --rank N X counts the candidates >= X: against the library's count for
// small N, and as the inverse of the K-th largest at N = 10^18.
TEST(Options, RankIsTheInverseOfTheKthLargest) {
  std::string batch, expected;
  for (std::int64_t n : {std::int64_t{1}, std::int64_t{2}, std::int64_t{20}, std::int64_t{300}}) {
    for (std::int64_t x = -1; x <= n + 1; ++x) {
      batch += std::to_string(n) + " " + std::to_string(x) + "\n";
      expected += std::to_string(kthsmooth::count_at_least(n, x)) + "\n";
    }
  }
  std::mt19937_64 rng(5);
  const std::int64_t n = 1000000000000000000;
  const std::int64_t count = kthsmooth::candidate_count(n);
  for (int i = 0; i < 40; ++i) {
    const auto k = 1 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(count));
    batch += "1e18 " + std::to_string(kthsmooth::kth_largest(n, k)) + "\n";
    expected += std::to_string(k) + "\n";
  }
  const auto got = run_program(KTHSMOOTH_PATH, batch, {.args = {"--rank", "--batch"}});
  EXPECT_TRUE(got.out == expected);
  EXPECT_EQ(got.status, 0) << got.err;
  const auto one = run_program(KTHSMOOTH_PATH, "", {.args = {"--rank", "20", "16"}});
  EXPECT_EQ(one.out, "3\n");
}

TEST(Options, RootsumQuietNoCountAndNamedFiles) {
  const std::string r = ROOTSUM_PATH;
  const std::string dir = testing_support::scratch_path("numtools_options_dir") + "/";
  std::filesystem::create_directories(dir);
  struct input_row {
    std::vector<std::string> args;
    std::string input, out, err;
    int status;
  };
  const input_row rows[] = {
      {{"-q"}, "5 4 8 9 10 64", "19\n", "", 0},
      {{"--quiet"}, "2 4 x", "", "rootsum: value 2 at byte 4: 'x' is not an integer\n", 1},
      {{"--no-count"}, "4 8 9 10 64", "19\n", "1 nonpowers\n", 0},
      {{"-n", "-q"}, "", "0\n", "", 0},
      {{"-n"}, "4 8 x", "", "rootsum: value 3 at byte 4: 'x' is not an integer\n", 1},
      {{dir}, "", "", "rootsum: '" + testing_support::shown_path(dir) + "': Is a directory\n", 1},
  };
  for (const auto& c : rows) {
    const auto got = run_program(r, c.input, {.args = c.args});
    EXPECT_EQ(got.out, c.out) << c.input;
    EXPECT_EQ(got.err, c.err) << c.input;
    EXPECT_EQ(got.status, c.status) << c.input;
  }
  std::filesystem::remove(dir);
}

// --no-count on a file large enough for threads, and the place of a bad value
// there: the same on 1 and 8 threads. The sum of 2^32 and more values leaves
// 64 bits only on input of tens of gigabytes, which no test writes.
TEST(Options, RootsumNoCountAndPlacesOnThreads) {
  const std::string path = testing_support::scratch_path("numtools_options_values");
  std::string text;
  for (std::int64_t i = 0; i < 1300000; ++i) {  // 15 MB of values across the 32-bit range
    text += std::to_string(INT32_MIN + i * 3301 % 4294967296) + (i % 7 ? " " : "\n");
  }
  const std::size_t at = text.find('\n', text.size() * 3 / 4) + 1;
  for (const std::string& body : {text, text.substr(0, at) + "12x " + text.substr(at)}) {
    { std::ofstream(path, std::ios::binary) << body; }
    const auto one = run_program(ROOTSUM_PATH, "", {.args = {"--no-count", "-j", "1", path}});
    const auto many = run_program(ROOTSUM_PATH, "", {.args = {"--no-count", "-j", "8", path}});
    EXPECT_EQ(many.out, one.out);
    EXPECT_EQ(many.err, one.err);
    EXPECT_EQ(many.status, one.status);
    if (body.size() != text.size()) {
      const auto index = std::count(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(at), ' ') +
                         std::count(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
      EXPECT_EQ(one.err, "rootsum: value " + std::to_string(index) + " at byte " + std::to_string(at) +
                             ": '12x' is not an integer\n");
    } else {
      EXPECT_EQ(one.status, 0) << one.err;
    }
  }
  std::remove(path.c_str());
}

}  // namespace
