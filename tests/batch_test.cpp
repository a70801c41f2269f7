// Batch mode: answers and errors by line, a client that waits for each
// answer, threads against one thread and against the library, and lines far
// past the token limit in bounded memory.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "numtools/kthsmooth.hpp"
#include "run_program.hpp"

namespace {

using testing_support::run_case;
using testing_support::run_program;

void expect_batch(const std::string& path, const std::vector<std::string>& args, const run_case& c) {
  const auto r = run_program(path, c.input, {.args = args});
  EXPECT_EQ(r.out, c.out) << "input: " << c.input;
  EXPECT_EQ(r.err, c.err) << "input: " << c.input;
  EXPECT_EQ(r.status, c.status) << "input: " << c.input;
}

TEST(Batch, AnswersEachLineAndReportsTheOthersByNumber) {
  const std::string long_line = std::string(70000, '7');
  const std::string too_long = std::string("line 2: '").append(40, '7') + "\u2026' is longer than 65536 bytes\n";
  const run_case kthsmooth_cases[] = {
      {"20 3\n20\n1e18 10\n", "16\n19\n760231058654565217\n", "", 0},
      {"20 3", "16\n", "", 0},                            // no newline at the end
      {"20 3\r\n\r\n  \t\n20 2\r\n", "16\n17\n", "", 0},  // CRLF, blank lines counted
      {"", "", "", 0},
      {"20 3\nabc\n20 14\n1\n20 -3\n", "16\n19\n",
       "kthsmooth: line 2: 'abc' is not an integer\n"
       "kthsmooth: line 3: there are only 13 candidates for N=20\n"
       "kthsmooth: line 4: there are no candidates for N=1\n",
       1},
      {"20 3 1\n2^63 1\n10^-1\n", "",
       "kthsmooth: line 1: extra operand '1'\n"
       "kthsmooth: line 2: '2^63' is out of the signed 64-bit range\n"
       "kthsmooth: line 3: '10^-1' is not an integer: negative exponent\n",
       1},
      {"20 3\n" + long_line + "\n20 2\n", "16\n17\n", "kthsmooth: " + too_long, 1},
      {"20 3\n" + long_line, "16\n", "kthsmooth: " + too_long, 1},  // cut by the end of the input
  };
  for (const auto& c : kthsmooth_cases) expect_batch(KTHSMOOTH_PATH, {"--batch"}, c);
  expect_batch(KTHSMOOTH_PATH, {"-b", "--count"},
               {"20\n2^63-1\n1\n20 3\n", "13\n309731236\n0\n", "kthsmooth: line 4: extra operand '3'\n", 1});
  expect_batch(KTHSMOOTH_PATH, {"--rank", "-b"},
               {"20 16\n20 2\n20 21\n20 -5\n20\n", "3\n13\n0\n13\n", "kthsmooth: line 5: missing operand\n", 1});
  const run_case powereq_cases[] = {
      {"3 4 5\n1 1 1\n0.1 0.2 0.3\r\n-3 -4 5\n", "2\n-1\n1\n2\n", "", 0},
      {"3 4 5\n3 4\nx 1 1\n1e5000 1 1\n3 4 5 6\n1 2 3", "2\n1\n",
       "powereq: line 2: expected 3 numbers, got 2\n"
       "powereq: line 3: 'x' is not a number\n"
       "powereq: line 4: '1e5000' is out of range\n"
       "powereq: line 5: extra operand '6'\n",
       1},
  };
  for (const auto& c : powereq_cases) expect_batch(POWEREQ_PATH, {"--batch"}, c);
}

// A batch on several threads prints what one thread prints, and each answer
// is the library's: random queries of every size, some with no answer.
TEST(Batch, ThreadsAnswerAsOneThreadAndAsTheLibrary) {
  std::mt19937_64 rng(12);
  std::string input, expected_out, expected_err;
  for (int line = 1; line <= 3000; ++line) {
    const auto bits = static_cast<int>(1 + rng() % 63);
    const auto n = static_cast<std::int64_t>(rng() >> (64 - bits));
    const auto k = static_cast<std::int64_t>(rng() % 20000) - 5;
    input += std::to_string(n) + " " + std::to_string(k) + "\n";
    const std::int64_t count = kthsmooth::candidate_count(n);
    if (n < 2) {
      expected_err +=
          "kthsmooth: line " + std::to_string(line) + ": there are no candidates for N=" + std::to_string(n) + "\n";
    } else if (k > count) {
      expected_err += "kthsmooth: line " + std::to_string(line) + ": there " +
                      (count == 1 ? "is only 1 candidate" : "are only " + std::to_string(count) + " candidates") +
                      " for N=" + std::to_string(n) + "\n";
    } else {
      expected_out += std::to_string(kthsmooth::kth_largest(n, std::max<std::int64_t>(k, 1))) + "\n";
    }
  }
  for (const char* threads : {"1", "8"}) {
    const auto r = run_program(KTHSMOOTH_PATH, input, {.args = {"--batch", "-j", threads}});
    EXPECT_TRUE(r.out == expected_out) << threads << " threads";
    EXPECT_TRUE(r.err == expected_err) << threads << " threads";
    EXPECT_EQ(r.status, 1);
  }
}

// A client that writes one line and waits gets its answer before it writes
// the next or closes the pipe.
TEST(Batch, AnswersAClientThatWaitsForEachAnswer) {
  struct row {
    std::string path;
    std::vector<std::pair<std::string, std::string>> exchanges;  // line sent, answer awaited
  };
  const row rows[] = {{KTHSMOOTH_PATH, {{"20 3\n", "16\n"}, {"1e18 10\n", "760231058654565217\n"}, {"20 2\n", "17\n"}}},
                      {POWEREQ_PATH, {{"3 4 5\n", "2\n"}, {"1 1 1\n", "-1\n"}}}};
  for (const auto& r : rows) {
    testing_support::child_session client(r.path, {"--batch"});
    for (const auto& [line, answer] : r.exchanges) {
      client.send(line);
      EXPECT_EQ(client.receive(answer.size()), answer) << r.path << " for " << line;
    }
    EXPECT_EQ(client.finish(), 0) << r.path;
  }
}

// A failed write ends the batch with status 1, once its workers are
// stopped: quietly for a reader that went away (where there is no SIGPIPE
// to end it), with the reason otherwise; on one thread and on several.
TEST(Batch, AFailedWriteEndsIt) {
  struct row {
    std::string path, name, line;
    std::vector<std::string> args;
  };
  const row rows[] = {{KTHSMOOTH_PATH, "kthsmooth", "20 3\n", {"--batch", "-j", "1"}},
                      {KTHSMOOTH_PATH, "kthsmooth", "20 3\n", {"--batch", "-j", "4"}},
                      {POWEREQ_PATH, "powereq", "3 4 5\n", {"--batch"}}};
  for (const auto& r : rows) {
    std::string input;
    for (int i = 0; i < 20000; ++i) input += r.line;
    for (const auto how : {testing_support::stream::reader_gone, testing_support::stream::unwritable}) {
      const auto got = run_program(r.path, input, {.args = r.args, .stdout_stream = how, .sigpipe_ignored = true});
      const std::string expected_err = how == testing_support::stream::reader_gone
                                           ? ""
                                           : r.name + ": write error: " + testing_support::unwritable_reason() + "\n";
      EXPECT_EQ(got.err, expected_err) << r.path << " " << r.args.back();
      EXPECT_EQ(got.status, 1) << r.path << " " << r.args.back();
    }
  }
}

// Lines nested as deep as a line can hold, of every kind of nesting, among
// plain ones: each is answered in its place, on one thread and on eight.
TEST(Batch, DeeplyNestedLinesAreAnsweredInPlace) {
  const std::size_t most = 65536 - 3;  // the line's bytes less " 3"
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"20 3", "16"},
      {std::string(most / 2 - 1, '(') + std::string("20").append(most / 2 - 1, ')') + " 3", "16"},
      {std::string(most - 2, '+') + "20 3", "16"},
      {std::string("+").append(most - 3, '-') + "20 3", "16"},  // an even number of signs
      {[&] {
         std::string t = "20";
         while (t.size() + 2 <= most) t += "^1";
         return t + " 3";
       }(),
       "16"},
      {"1e18 10", "760231058654565217"},
  };
  std::string input, out;
  for (int round = 0; round < 4; ++round) {
    for (const auto& [line, answer] : lines) input += line + "\n", out += answer + "\n";
  }
  for (const char* threads : {"1", "8"}) {
    const auto r = run_program(KTHSMOOTH_PATH, input, {.args = {"--batch", "-j", threads}});
    EXPECT_EQ(r.out, out) << threads << " threads";
    EXPECT_EQ(r.err, "") << threads << " threads";
    EXPECT_EQ(r.status, 0) << threads << " threads";
  }
}

// A line may hold 65536 bytes, not counting its line end, LF or CRLF, or a CR
// at the end of the input; one byte more, CR or not, is too long.
TEST(Batch, TheLineLimitCountsNoCarriageReturnBeforeTheNewline) {
  const auto line = [](std::size_t bytes) { return std::string("20").append(bytes - 4, ' ') + " 3"; };
  const std::string too_long =
      std::string("kthsmooth: line 1: '20").append(38, ' ') + "\u2026' is longer than 65536 bytes\n";
  const std::vector<run_case> cases = {
      {line(65536) + "\n", "16\n", "", 0},     {line(65536) + "\r\n", "16\n", "", 0},
      {line(65536) + "\r", "16\n", "", 0},     {line(65537) + "\n", "", too_long, 1},
      {line(65537) + "\r\n", "", too_long, 1}, {line(65536) + "\rx\n", "", too_long, 1},
  };
  for (const auto& c : cases) expect_batch(KTHSMOOTH_PATH, {"--batch"}, c);
}

// Lines of a megabyte, well past the limit, cost no more memory than the
// limit: each is refused alone and the lines around them are answered.
TEST(Batch, OverlongLinesAreRefusedInBoundedMemory) {
  POSIX_ONLY("an address-space limit (setrlimit)");
  NATIVE_ONLY("an address-space limit (setrlimit)");
#ifdef NUMTOOLS_SANITIZED
  GTEST_SKIP() << "the sanitizers' allocator reserves more address space than the limit";
#endif
  std::string input;
  for (int i = 0; i < 8; ++i) input += std::string("20 3\n").append(1 << 20, '1') + "\n";
  const auto r = run_program(KTHSMOOTH_PATH, input, {.args = {"--batch", "-j", "1"}, .memory_limit = 64L << 20});
  std::string out;
  for (int i = 0; i < 8; ++i) out += "16\n";
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 8) << r.err;
  EXPECT_EQ(r.status, 1);
}

}  // namespace
