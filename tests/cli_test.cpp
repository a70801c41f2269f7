// The command-line conventions every program shares: --help, --version, usage
// errors, write errors, and the operand forms against the standard-input form.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

using testing_support::run_program;

struct usage_case {
  std::vector<std::string> args;
  std::string message;  // after "name: "
};

struct program {
  std::string name;
  std::string path;
  std::string sample_input;               // an input with an answer
  std::vector<usage_case> usage_cases{};  // the program's own, besides the common ones
};

void PrintTo(const program& p, std::ostream* os) { *os << p.name; }

class Cli : public ::testing::TestWithParam<program> {};

TEST_P(Cli, HelpGoesToStandardOutputAndExitsZero) {
  const auto r = run_program(GetParam().path, "", {.args = {"--help"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: " + GetParam().name + " ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Exit status"), std::string::npos);
  EXPECT_EQ(r.err, "");
}

// The first line alone names the program and its version (scripts read it);
// the copyright, licence and warranty lines follow, as help2man expects them.
TEST_P(Cli, VersionNamesTheProgramThenItsCopyrightAndLicence) {
  for (const char* spelling : {"--version", "--vers"}) {
    const auto r = run_program(GetParam().path, "", {.args = {spelling}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, GetParam().name + " " NUMTOOLS_VERSION
                                       "\n"
                                       "Copyright (C) 2026 numtools developers\n"
                                       "License MIT: <https://opensource.org/licenses/MIT>.\n"
                                       "This is free software: you are free to change and redistribute it.\n"
                                       "There is NO WARRANTY, to the extent permitted by law.\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST_P(Cli, AWrongCommandLineIsAUsageError) {
  const std::string& name = GetParam().name;
  const std::string try_help = "Try '" + name + " --help' for more information.\n";
  std::vector<usage_case> cases = {
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"--bogus=1"}, "unrecognized option '--bogus'"},
      {{"-x"}, "invalid option '-x'"},
      {{"-e5"}, "invalid option '-e'"},
      {{"--help=1"}, "option '--help' takes no argument"},
  };
  cases.insert(cases.end(), GetParam().usage_cases.begin(), GetParam().usage_cases.end());
  for (const auto& c : cases) {
    const auto r = run_program(GetParam().path, GetParam().sample_input, {.args = c.args});
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, name + ": " + c.message + "\n" + try_help);
  }
}

TEST_P(Cli, AFailedWriteIsAnError) {
  const std::string expected = GetParam().name + ": write error: " + testing_support::unwritable_reason() + "\n";
  const testing_support::run_options unwritable{.stdout_stream = testing_support::stream::unwritable};
  const auto answer = run_program(GetParam().path, GetParam().sample_input, unwritable);
  EXPECT_EQ(answer.status, 1);
  EXPECT_EQ(answer.err, expected);
  auto help = unwritable;
  help.args = {"--help"};
  const auto helped = run_program(GetParam().path, "", help);
  EXPECT_EQ(helped.status, 1);
  EXPECT_EQ(helped.err, expected);
}

// A reader that went away is no error to report: SIGPIPE ends the program,
// and where there is none the failed write ends it with status 1 and no
// message.
TEST_P(Cli, AClosedPipeEndsQuietly) {
  for (const bool ignored : {false, true}) {
    for (const bool help : {false, true}) {
      testing_support::run_options gone{.stdout_stream = testing_support::stream::reader_gone,
                                        .sigpipe_ignored = ignored};
      if (help) gone.args = {"--help"};
      const auto r = run_program(GetParam().path, GetParam().sample_input, gone);
      EXPECT_EQ(r.err, "") << "SIGPIPE ignored: " << ignored << ", help: " << help;
#ifdef _WIN32
      EXPECT_EQ(r.status, 1);
#else
      EXPECT_EQ(r.status, ignored ? 1 : 128 + SIGPIPE) << "SIGPIPE ignored: " << ignored << ", help: " << help;
#endif
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Cli,
    ::testing::Values(program{"kthsmooth",
                              KTHSMOOTH_PATH,
                              "20 3",
                              {{{"20", "3", "1"}, "extra operand '1'"},
                               {{"20", "-3", "-1"}, "extra operand '-1'"},
                               {{"--count"}, "missing operand"},
                               {{"--list"}, "missing operand"},
                               {{"--rank", "20"}, "missing operand after '20'"},
                               {{"--count", "20", "1"}, "extra operand '1'"},
                               {{"--count=20", "1"}, "extra operand '1'"},
                               {{"--list", "20", "1", "2", "3"}, "extra operand '3'"},
                               {{"--count", "--list", "20"}, "--count, --rank and --list exclude each other"},
                               {{"--batch", "--list"}, "--batch and --list exclude each other"},
                               {{"--batch", "20"}, "extra operand '20'"},
                               {{"-j", "2", "20"}, "--threads goes with --batch or --list"},
                               {{"-b", "-j", "-1"}, "the number of threads must be from 0 to 1024, not '-1'"},
                               {{"--count", "-xy"}, "invalid option '-x'"},
                               {{"--count=20", "-qy"}, "invalid option '-q'"},
                               {{"--batch", "-bj"}, "option '-j' needs an argument"}}},
                      program{"rootsum",
                              ROOTSUM_PATH,
                              "2 4 8",
                              {{{"a", "b"}, "extra operand 'b'"},
                               {{"-j", "1025"}, "the number of threads must be from 0 to 1024, not '1025'"},
                               {{"--threads=x"}, "the number of threads must be from 0 to 1024, not 'x'"},
                               {{"--threads"}, "option '--threads' needs an argument"}}},
                      program{"powereq",
                              POWEREQ_PATH,
                              "3 4 5",
                              {{{"3", "4"}, "missing operand after '4'"},
                               {{"3", "4", "5", "6"}, "extra operand '6'"},
                               {{"--batch", "3", "4", "5"}, "extra operand '3'"}}}),
    [](const ::testing::TestParamInfo<program>& p) { return p.param.name; });

// Operands give the same answer, or the same error, as the same numbers on
// standard input; only kthsmooth's answer gains a newline there, as its
// standard-input form has none.
TEST(Operands, AnswerAsTheStandardInputFormDoes) {
  struct row {
    std::string path;
    std::vector<std::string> operands;
    std::string newline;  // what the operand form adds to the answer
  };
  const row rows[] = {
      {KTHSMOOTH_PATH, {"20", "3"}, "\n"},
      {KTHSMOOTH_PATH, {"20"}, "\n"},
      {KTHSMOOTH_PATH, {"1000000000000000000", "10"}, "\n"},
      {KTHSMOOTH_PATH, {"--", "20", "-3"}, "\n"},
      {KTHSMOOTH_PATH, {"+20", "013"}, "\n"},
      {KTHSMOOTH_PATH, {"20", "14"}, ""},
      {KTHSMOOTH_PATH, {"1"}, ""},
      {KTHSMOOTH_PATH, {"abc"}, ""},
      {KTHSMOOTH_PATH, {"20", "9223372036854775808"}, ""},
      {POWEREQ_PATH, {"3", "4", "5"}, ""},
      {POWEREQ_PATH, {"0.1", "0.2", "0.3"}, ""},
      {POWEREQ_PATH, {"--", "-3", "-4", "5"}, ""},
      {POWEREQ_PATH, {"1e2000", "1e2000", "1e2000"}, ""},
      {POWEREQ_PATH, {"x", "1", "1"}, ""},
      {POWEREQ_PATH, {"1", "1e5000", "1"}, ""},
  };
  for (const auto& r : rows) {
    std::string input, shown;
    for (const auto& o : r.operands) {
      if (o == "--") continue;
      input += o + " ";
      shown += " " + o;
    }
    const auto from_input = run_program(r.path, input);
    const auto from_operands = run_program(r.path, "ignored", {.args = r.operands});
    const std::string expected_out = from_input.out.empty() ? "" : from_input.out + r.newline;
    EXPECT_EQ(from_operands.out, expected_out) << shown;
    EXPECT_EQ(from_operands.err, from_input.err) << shown;
    EXPECT_EQ(from_operands.status, from_input.status) << shown;
  }
  // One operand is one token: white space inside it makes it no number.
  const auto spaced = run_program(KTHSMOOTH_PATH, "", {.args = {"20 3"}});
  EXPECT_EQ(spaced.err, "kthsmooth: '20 3' is not an integer\n");
  EXPECT_EQ(spaced.status, 1);
}

// A token longer than the reader's limit is refused in every form, even one
// whose digits would give a number (here 1).
TEST(Operands, AnOverlongNumberIsRefusedInEveryForm) {
  const std::string one = std::string(70000, '0') + "1";
  const std::string expected = "kthsmooth: '" + std::string(40, '0') + "\u2026' is longer than 65536 bytes\n";
  const std::vector<std::vector<std::string>> forms = {
      {one}, {"20", one}, {"--count", one}, {"--list", one}, {"--list", "20", one}, {"--list", "20", "1", one}};
  for (const auto& args : forms) {
    if (testing_support::too_long_for_windows(one)) break;
    const auto r = run_program(KTHSMOOTH_PATH, "", {.args = args});
    EXPECT_EQ(r.out, "") << args.size();
    EXPECT_EQ(r.err, expected) << args.size();
    EXPECT_EQ(r.status, 1) << args.size();
  }
  const auto from_input = run_program(KTHSMOOTH_PATH, "20 " + one);
  EXPECT_EQ(from_input.err, expected);
  const auto powereq = run_program(POWEREQ_PATH, "3 4 " + one);
  EXPECT_EQ(powereq.err, "powereq: '" + std::string(40, '0') + "\u2026' is longer than 65536 bytes\n");
  EXPECT_EQ(powereq.status, 1);
  if (testing_support::too_long_for_windows(one)) return;
  const auto powereq_operand = run_program(POWEREQ_PATH, "", {.args = {"3", "4", one}});
  EXPECT_EQ(powereq_operand.err, powereq.err);
  EXPECT_EQ(powereq_operand.status, 1);
}

// A file large enough to be shared by threads gives the answer standard
// input gives, whatever the number of threads.
TEST(Operands, RootsumGivesTheSameAnswerOnAnyNumberOfThreads) {
  const std::string path = testing_support::scratch_path("numtools_cli_many_values");
  std::string text = "1200000\n";
  for (std::int64_t i = 0; i < 1200000; ++i)
    text += std::to_string((i * 7919) % 4000000 - 1000000) + (i % 9 ? " " : "\n");
  { std::ofstream(path) << text; }
  const auto streamed = run_program(ROOTSUM_PATH, text, {.args = {"-j", "1"}});
  ASSERT_EQ(streamed.status, 0);
  for (const char* threads : {"2", "8"}) {
    const auto r = run_program(ROOTSUM_PATH, "", {.args = {"-j", threads, path}});
    EXPECT_EQ(r.out, streamed.out) << threads;
    EXPECT_EQ(r.err, streamed.err) << threads;
  }
// Windows has no address-space limit, and qemu-user applies none to the
// program it runs.
#if !defined(NUMTOOLS_SANITIZED) && !defined(_WIN32) && !defined(NUMTOOLS_EMULATOR)
  // In an address space too small for the threads' stacks, fewer threads or
  // none: still the answer, never an abort.
  for (const long mb : {12L, 20L, 40L}) {
    const auto r = run_program(ROOTSUM_PATH, "", {.args = {"-j", "8", path}, .memory_limit = mb << 20});
    EXPECT_EQ(r.out, streamed.out) << mb << " MB";
    EXPECT_EQ(r.status, 0) << mb << " MB: " << r.err;
  }
#endif
  std::remove(path.c_str());
}

// The offset a failed run leaves on a regular file is the same on any
// number of threads: at the bad token, or at the end of a file that holds
// too few values. The bad token lies deep in the file, in a late chunk.
TEST(Operands, RootsumLeavesTheOffsetOfOneThreadOnFailure) {
  const std::string path = testing_support::scratch_path("numtools_cli_failing_values");
  std::string values;
  for (int i = 0; i < 1200000; ++i) values += std::to_string(1000000 + i) + (i % 10 ? " " : "\n");  // 9.6 MB
  struct row {
    std::string text, err, rest;
  };
  const std::size_t half = values.find(' ', values.size() / 2) + 1;  // a token starts here
  const std::string bad = values.substr(0, half) + "x " + values.substr(half);
  const row rows[] = {
      {"1200001\n" + bad,
       "rootsum: value " +
           std::to_string(1 + std::count(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half), ' ') +
                          std::count(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(half), '\n')) +
           " at byte " + std::to_string(8 + half) + ": 'x' is not an integer\n",
       "x " + values.substr(half)},
      {"1200001\n" + values, "rootsum: expected 1200001 values, got 1200000\n", ""},
  };
  for (const auto& r : rows) {
    { std::ofstream(path, std::ios::binary) << r.text; }
    for (const char* threads : {"1", "8"}) {
#ifdef _WIN32  // no sh to hand the descriptor on to cat: what the offset left in it leaves
      const auto got = run_program(ROOTSUM_PATH, "", {.args = {"-j", threads}, .stdin_path = path});
      const auto at = static_cast<std::size_t>(got.stdin_offset);
      const std::string left = got.stdin_offset >= 0 && at <= r.text.size() ? r.text.substr(at) : "(no offset)";
#else
      const auto got =
          run_program("/bin/sh", "", {.args = {"-c", "{ \"$0\" -j $1; cat; } < \"$2\"", ROOTSUM_PATH, threads, path}});
      const std::string& left = got.out;
#endif
      EXPECT_EQ(got.err, r.err) << threads << " threads";
      EXPECT_TRUE(left == r.rest) << threads << " threads: " << left.size() << " bytes left, not " << r.rest.size();
    }
  }
  std::remove(path.c_str());
}

// rootsum FILE reads the file; "-" and no operand read standard input.
TEST(Operands, RootsumReadsAFileOperand) {
  const std::string path = testing_support::scratch_path("numtools_cli_values");
  const std::string values = "5 4 8 9 10 64";
  { std::ofstream(path) << values; }
  for (const auto& args : {std::vector<std::string>{path}, std::vector<std::string>{"-"}, std::vector<std::string>{}}) {
    const auto r = run_program(ROOTSUM_PATH, args.empty() || args[0] == "-" ? values : "", {.args = args});
    EXPECT_EQ(r.out, "19\n");
    EXPECT_EQ(r.err, "1 nonpowers\n");
    EXPECT_EQ(r.status, 0);
  }
  std::remove(path.c_str());
  const auto missing = run_program(ROOTSUM_PATH, "", {.args = {path}});
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "rootsum: '" + testing_support::shown_path(path) + "': No such file or directory\n");
  EXPECT_EQ(missing.status, 1);
}

}  // namespace
