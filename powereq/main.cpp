// Command-line front end of powereq: reads a, b and c and prints the smallest
// n in {1, 2, 3} with a^n + b^n == c^n in extended precision, or -1; or
// answers a batch of such triples, one a line.

#include <string>

#include "batch.hpp"
#include "cli.hpp"
#include "powereq.hpp"
#include "progress.hpp"

namespace {

constexpr numtools::program_info program{
    "powereq",
    "Usage: powereq [A B C]\n"
    "  or:  powereq --batch [-P]\n"
    "Print the smallest n among 1, 2 and 3 for which a^n + b^n equals c^n exactly in\n"
    "x87 80-bit extended precision, or -1 when none does. Each power is as the C\n"
    "library's powl gives it on the x87 (x, x*x and (x*x)*x, each product rounded\n"
    "once to the 64-bit significand), so is the sum, and the comparison is exact.\n"
    "On targets whose long double is another format the same is computed in\n"
    "software, with the same answer.\n"
    "\n"
    "The operands A B C, or with no operands standard input, hold a, b and c:\n"
    "decimal reals with an optional sign, fraction and exponent, separated by white\n"
    "space on standard input (anything after them is not used). The answer is\n"
    "printed with a newline. A negative number needs no --: powereq -3 -4 5.\n"
    "\n"
    "Options:\n"
    "  -b, --batch    answer one triple A B C a line from standard input, each\n"
    "                 answer on its own line, in input order; a line without one\n"
    "                 is reported as 'powereq: line L: message' and the batch goes on\n"
    "  -P, --progress show on standard error how many lines a batch has answered:\n"
    "                 a line redrawn on a terminal, otherwise a line every 5\n"
    "                 seconds, and a last line at the end\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  an answer (in a batch: an answer to every line)\n"
    "  1  the input has none (fewer than three numbers, a token that is not a\n"
    "     number, a number that rounds to infinity): a message on standard\n"
    "     error, nothing on standard output\n"
    "  2  a wrong command line\n"
    "\n"
    "Examples:\n"
    "  $ powereq 3 4 5\n"
    "  2\n"
    "  $ echo 0.1 0.2 0.3 | powereq\n"
    "  1\n"
    "  $ printf '3 4 5\\n1 1 1\\n' | powereq --batch\n"
    "  2\n"
    "  -1\n"};

}  // namespace

int main(int argc, char** argv) {
  numtools::exit_when_out_of_memory(program.name);
  bool batch = false, progress = false;
  constexpr numtools::program_option options[] = {{"batch", numtools::program_option::none, 'b'},
                                                  {"progress", numtools::program_option::none, 'P'}};
  const auto operands = numtools::parse_command_line(
      program, argc, argv, options, [&](char letter, const char*) { (letter == 'b' ? batch : progress) = true; });
  if (progress && !batch) numtools::usage_error(program, "--progress goes with --batch");
  const std::size_t most = batch ? 0 : 3;
  if (operands.size() > most) numtools::usage_error(program, numtools::extra_operand(operands[most]));
  if (!operands.empty() && operands.size() < 3) {
    numtools::usage_error(program, "missing operand after " + numtools::quoted(operands.back()));
  }
  if (batch) {
    numtools::token_reader in(numtools::platform::standard_input);
    numtools::progress shown(program.name, progress, numtools::progress::unit::lines, "answered", -1);
    return numtools::run_batch(
        program, in, 1,
        [](std::span<const std::string_view> fields) -> numtools::line_answer {
          const auto r = powereq::solve(fields);
          if (const auto* e = std::get_if<numtools::error>(&r)) return *e;
          return std::to_string(std::get<int>(r));
        },
        shown.counter());
  }
  numtools::token_reader in =
      operands.empty() ? numtools::token_reader(numtools::platform::standard_input) : numtools::token_reader(operands);
  return numtools::answer(program, in, powereq::solve, [](int n) {
    numtools::write_or_fail(program.name, numtools::platform::standard_output, std::to_string(n) + "\n");
  });
}
