// Command-line front end of kthsmooth: reads N and K from standard input and
// prints the K-th largest candidate, with no newline.

#include <string>

#include "cli.hpp"
#include "kthsmooth.hpp"

namespace {

constexpr numtools::program_info program{
    "kthsmooth",
    "Usage: kthsmooth < INPUT\n"
    "Print the K-th largest integer M >= 2 whose largest prime factor q is below 128\n"
    "and satisfies q^Omega(M) <= N, where Omega(M) counts the prime factors of M\n"
    "with multiplicity.\n"
    "\n"
    "Standard input holds N and then K, signed 64-bit decimal integers separated by\n"
    "white space; anything after them is not used. A missing K, or K <= 1, asks for\n"
    "the largest. The answer is printed in decimal with no newline.\n"
    "\n"
    "Exit status: 0 with an answer; 1 when the input has none (not an integer, out\n"
    "of range, N < 2, K above the number of candidates, out of memory), with a\n"
    "message on standard error; 2 for a wrong command line.\n"
    "\n"
    "Example:\n"
    "  $ echo 20 3 | kthsmooth\n"
    "  16\n"
};

}  // namespace

int main(int argc, char** argv) {
  return numtools::run(program, argc, argv, kthsmooth::solve, [](std::int64_t answer) {
    numtools::write_or_fail(program.name, stdout, std::to_string(answer));  // no newline
  });
}
