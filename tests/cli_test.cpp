// The command-line conventions every program shares: --help, --version, usage
// errors and write errors.

#include <gtest/gtest.h>

#include <string>

#include "run_program.hpp"

namespace {

using testing_support::run_program;

struct program {
  std::string name;
  std::string path;
  std::string sample_input;  // an input with an answer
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

TEST_P(Cli, VersionNamesTheProgram) {
  const auto r = run_program(GetParam().path, "", {.args = {"--version"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, GetParam().name + " " NUMTOOLS_VERSION "\n");
}

TEST_P(Cli, AnyOtherArgumentIsAUsageError) {
  const std::string& name = GetParam().name;
  const std::string try_help = "Try '" + name + " --help' for more information.\n";
  struct usage_case {
    std::vector<std::string> args;
    std::string offending;
  };
  const usage_case cases[] = {{{"20"}, "20"}, {{"-h"}, "-h"}, {{"--"}, "--"}, {{"--help", "x"}, "x"}, {{"--version", "--help"}, "--help"}};
  for (const auto& c : cases) {
    const auto r = run_program(GetParam().path, GetParam().sample_input, {.args = c.args});
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, name + ": unexpected argument '" + c.offending + "'\n" + try_help);
  }
}

TEST_P(Cli, AFailedWriteIsAnError) {
  const std::string expected = GetParam().name + ": write error: No space left on device\n";
  const auto answer = run_program(GetParam().path, GetParam().sample_input, {.stdout_path = "/dev/full"});
  EXPECT_EQ(answer.status, 1);
  EXPECT_EQ(answer.err, expected);
  const auto help = run_program(GetParam().path, "", {.args = {"--help"}, .stdout_path = "/dev/full"});
  EXPECT_EQ(help.status, 1);
  EXPECT_EQ(help.err, expected);
}

INSTANTIATE_TEST_SUITE_P(Programs, Cli,
                         ::testing::Values(program{"kthsmooth", KTHSMOOTH_PATH, "20 3"},
                                           program{"rootsum", ROOTSUM_PATH, "2 4 8"},
                                           program{"powereq", POWEREQ_PATH, "3 4 5"}),
                         [](const ::testing::TestParamInfo<program>& p) { return p.param.name; });

}  // namespace
