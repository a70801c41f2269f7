// Command-line front end of rootsum: reads a count and that many integers,
// prints the sum of their smallest perfect-power bases, and reports on
// standard error how many were no perfect power.

#include <string>

#include "cli.hpp"
#include "rootsum.hpp"

namespace {

constexpr numtools::program_info program{
    "rootsum",
    "Usage: rootsum < INPUT\n"
    "Replace each value that is a perfect power b^k (k from 2 to 29) by its smallest\n"
    "base b, leave every other value as it is, and print the sum of the results.\n"
    "\n"
    "Standard input holds a count and then that many values, signed 32-bit decimal\n"
    "integers separated by white space; anything after them is not used. A count of\n"
    "0 or below reads no values. The sum is printed on standard output, then\n"
    "\"N nonpowers\" on standard error, N being how many values were no perfect power\n"
    "(0 and 1 are their own bases; negative values are never powers).\n"
    "\n"
    "Exit status: 0 with an answer; 1 when the input has none (not an integer, out\n"
    "of the 32-bit range, fewer values than the count), with a message on standard\n"
    "error and nothing on standard output; 2 for a wrong command line. Status 1 is\n"
    "also given when the nonpowers line cannot be written; the sum is out by then.\n"
    "\n"
    "Example:\n"
    "  $ echo 5 4 8 9 10 64 | rootsum\n"
    "  19\n"
    "  1 nonpowers\n"
};

}  // namespace

int main(int argc, char** argv) {
  return numtools::run(program, argc, argv, rootsum::solve, [](const rootsum::answer& a) {
    numtools::write_or_fail(program.name, stdout, std::to_string(a.sum) + "\n");
    numtools::write_or_fail(program.name, stderr, std::to_string(a.nonpowers) + " nonpowers\n");
  });
}
