// Command-line front end of powereq: reads a, b and c and prints the smallest
// n in {1, 2, 3} with a^n + b^n == c^n in extended precision, or -1.

#include <string>

#include "cli.hpp"
#include "powereq.hpp"

namespace {

constexpr numtools::program_info program{
    "powereq",
    "Usage: powereq < INPUT\n"
    "Print the smallest n among 1, 2 and 3 for which a^n + b^n equals c^n exactly in\n"
    "x87 80-bit extended precision, or -1 when none does. Each power is one call of\n"
    "the C library's powl, the sum is rounded once to the 64-bit significand, and\n"
    "the comparison is exact.\n"
    "\n"
    "Standard input holds a, b and c: decimal reals with an optional sign, fraction\n"
    "and exponent, separated by white space; anything after them is not used. The\n"
    "answer is printed with a newline.\n"
    "\n"
    "Exit status: 0 with an answer; 1 when the input has none (fewer than three\n"
    "numbers, a token that is not a number, a number that rounds to infinity),\n"
    "with a message on standard error; 2 for a wrong command line.\n"
    "\n"
    "Example:\n"
    "  $ echo 3 4 5 | powereq\n"
    "  2\n"
};

}  // namespace

int main(int argc, char** argv) {
  return numtools::run(program, argc, argv, powereq::solve, [](int n) {
    numtools::write_or_fail(program.name, stdout, std::to_string(n) + "\n");
  });
}
