// Command-line front end of kthsmooth: the K-th largest candidate of N (from
// standard input or the operands), the number of candidates, or a listing.

#include <getopt.h>

#include <charconv>
#include <cstdint>
#include <string>

#include <unistd.h>

#include "cli.hpp"
#include "kthsmooth.hpp"

namespace {

constexpr numtools::program_info program{
    "kthsmooth",
    "Usage: kthsmooth [N [K]]\n"
    "  or:  kthsmooth --count N\n"
    "  or:  kthsmooth --list N [FIRST [LAST]]\n"
    "Print the K-th largest integer M >= 2 whose largest prime factor q is below 128\n"
    "and satisfies q^Omega(M) <= N, where Omega(M) counts the prime factors of M\n"
    "with multiplicity: a candidate of N.\n"
    "\n"
    "With no operands, standard input holds N and then K, signed 64-bit decimal\n"
    "integers separated by white space; anything after them is not used, and the\n"
    "answer is printed in decimal with no newline. With operands N [K] nothing is\n"
    "read and the answer ends with a newline. A missing K, or K <= 1, asks for the\n"
    "largest. Put -- before a negative operand: kthsmooth -- 20 -3.\n"
    "\n"
    "Options:\n"
    "  -c, --count  print how many candidates N has (0 for N < 2)\n"
    "  -l, --list   print the candidates of rank FIRST to LAST (default 1 and the\n"
    "               last; ranks past the count are not there), one per line, in\n"
    "               decreasing order, in constant memory\n"
    "      --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status: 0 with an answer; 1 when the input has none (not an integer, out\n"
    "of range, N < 2, K above the number of candidates, a rank below 1, out of\n"
    "memory), with a message on standard error and nothing on standard output; 2\n"
    "for a wrong command line. A listing cut short by a closed pipe ends quietly.\n"
    "\n"
    "Examples:\n"
    "  $ kthsmooth 20 3\n"
    "  16\n"
    "  $ kthsmooth --count 20\n"
    "  13\n"
    "  $ kthsmooth --list 20 1 3\n"
    "  19\n"
    "  17\n"
    "  16\n"};

std::int64_t integer_operand(const char* text) {
  std::int64_t value = 0;
  if (auto why = numtools::integer_token(text, value, "signed 64-bit")) numtools::fail(program.name, *why);
  return value;
}

void write_answer(std::int64_t answer, const char* end) {
  numtools::write_or_fail(program.name, STDOUT_FILENO, std::to_string(answer) + end);
}

int list(std::span<char* const> operands) {
  const std::int64_t n = integer_operand(operands[0]);
  const std::int64_t first = operands.size() > 1 ? integer_operand(operands[1]) : 1;
  const std::int64_t last = operands.size() > 2 ? integer_operand(operands[2]) : INT64_MAX;
  if (first < 1) numtools::fail(program.name, "ranks start at 1, not " + std::to_string(first));
  kthsmooth::lister candidates(n, first, last);
  numtools::stream_writer out(program.name, STDOUT_FILENO);
  for (auto batch = candidates.next(); !batch.empty(); batch = candidates.next()) {
    out.lines(batch);
  }
  out.finish();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  numtools::exit_when_out_of_memory(program.name);
  enum class mode { answer, count, list } what = mode::answer;
  constexpr option options[] = {{"count", no_argument, nullptr, 'c'}, {"list", no_argument, nullptr, 'l'}, {}};
  const auto operands = numtools::parse_command_line(program, argc, argv, options, [&](int c, const char*) {
    const mode chosen = c == 'c' ? mode::count : mode::list;
    if (what != mode::answer && what != chosen) numtools::usage_error(program, "--count and --list exclude each other");
    what = chosen;
  });
  const std::size_t most = what == mode::answer ? 2 : what == mode::count ? 1 : 3;
  if (operands.size() > most) numtools::usage_error(program, "unexpected argument " + numtools::quoted(operands[most]));
  if (what != mode::answer && operands.empty()) numtools::usage_error(program, "missing operand N");

  if (what == mode::count) {
    write_answer(kthsmooth::candidate_count(integer_operand(operands[0])), "\n");
    return 0;
  }
  if (what == mode::list) return list(operands);
  if (operands.empty()) {
    numtools::token_reader in(0);  // standard input: the answer has no newline
    return numtools::answer(program, in, kthsmooth::solve, [](std::int64_t a) { write_answer(a, ""); });
  }
  numtools::token_reader in(operands);
  return numtools::answer(program, in, kthsmooth::solve, [](std::int64_t a) { write_answer(a, "\n"); });
}
