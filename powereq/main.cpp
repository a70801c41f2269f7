// Command-line front end of powereq: reads a, b and c and prints the smallest
// n in {1, 2, 3} with a^n + b^n == c^n in extended precision, or -1.

#include <string>

#include <unistd.h>

#include "cli.hpp"
#include "powereq.hpp"

namespace {

constexpr numtools::program_info program{
    "powereq",
    "Usage: powereq [A B C]\n"
    "Print the smallest n among 1, 2 and 3 for which a^n + b^n equals c^n exactly in\n"
    "x87 80-bit extended precision, or -1 when none does. Each power is one call of\n"
    "the C library's powl, the sum is rounded once to the 64-bit significand, and\n"
    "the comparison is exact.\n"
    "\n"
    "The operands A B C, or with no operands standard input, hold a, b and c:\n"
    "decimal reals with an optional sign, fraction and exponent, separated by white\n"
    "space on standard input (anything after them is not used). The answer is\n"
    "printed with a newline. Put -- before a negative operand: powereq -- -3 4 5.\n"
    "\n"
    "Options:\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 with an answer; 1 when the input has none (fewer than three\n"
    "numbers, a token that is not a number, a number that rounds to infinity),\n"
    "with a message on standard error; 2 for a wrong command line.\n"
    "\n"
    "Examples:\n"
    "  $ powereq 3 4 5\n"
    "  2\n"
    "  $ echo 0.1 0.2 0.3 | powereq\n"
    "  1\n"
};

}  // namespace

int main(int argc, char** argv) {
  numtools::exit_when_out_of_memory(program.name);
  const auto operands = numtools::parse_command_line(program, argc, argv, nullptr, [](int, const char*) {});
  if (operands.size() > 3) numtools::usage_error(program, "unexpected argument " + numtools::quoted(operands[3]));
  if (!operands.empty() && operands.size() < 3) {
    numtools::usage_error(program, "expected 3 operands A B C, got " + std::to_string(operands.size()));
  }
  numtools::token_reader in = operands.empty() ? numtools::token_reader(0) : numtools::token_reader(operands);
  return numtools::answer(program, in, powereq::solve, [](int n) {
    numtools::write_or_fail(program.name, STDOUT_FILENO, std::to_string(n) + "\n");
  });
}
