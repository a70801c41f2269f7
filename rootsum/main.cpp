// Command-line front end of rootsum: reads a count and that many integers,
// prints the sum of their smallest perfect-power bases, and reports on
// standard error how many were no perfect power.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli.hpp"
#include "parallel.hpp"
#include "rootsum.hpp"

namespace {

constexpr numtools::program_info program{
    "rootsum",
    "Usage: rootsum [FILE]\n"
    "Replace each value that is a perfect power b^k (k from 2 to 29) by its smallest\n"
    "base b, leave every other value as it is, and print the sum of the results.\n"
    "\n"
    "FILE, or standard input when FILE is - or absent, holds a count and then that\n"
    "many values, signed 32-bit decimal integers separated by white space; anything\n"
    "after them is not used. A count of 0 or below reads no values. The sum is\n"
    "printed on standard output, then \"N nonpowers\" on standard error, N being how\n"
    "many values were no perfect power (0 and 1 are their own bases; negative\n"
    "values are never powers).\n"
    "\n"
    "A regular file (FILE, or standard input redirected from one) is read by\n"
    "several threads, each scanning its own chunks; the answer, and the error for\n"
    "the first bad token, are the same as on one thread.\n"
    "\n"
    "Options:\n"
    "  -j, --threads N  use up to N threads on a regular file, and no more than\n"
    "                   the CPUs this process may use (the default)\n"
    "      --help       show this help and exit\n"
    "      --version    show the version and exit\n"
    "\n"
    "Exit status: 0 with an answer; 1 when the input has none (not an integer, out\n"
    "of the 32-bit range, fewer values than the count, FILE cannot be opened), with\n"
    "a message on standard error and nothing on standard output; 2 for a wrong\n"
    "command line. Status 1 is also given when the nonpowers line cannot be\n"
    "written; the sum is out by then.\n"
    "\n"
    "Examples:\n"
    "  $ echo 5 4 8 9 10 64 | rootsum\n"
    "  19\n"
    "  1 nonpowers\n"
    "  $ rootsum values.txt\n"
};

// From a pipe, asks for a 1 MiB pipe buffer (the usual most a user may set):
// the writer then runs ahead of the reader instead of waiting for it at
// every 64 KiB, which cut the wall time of `cat FILE | rootsum` on the bench
// file by some 40%. Best effort: where the system refuses, the pipe stays as
// it is.
void widen_pipe(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
}

}  // namespace

int main(int argc, char** argv) {
  numtools::exit_when_out_of_memory(program.name);
  // More threads than CPUs would only wait for them, each with its 128 KiB
  // buffer: threads_option keeps to the CPUs, so memory is bounded by the
  // machine, not by the option.
  unsigned threads = numtools::usable_cpus();
  constexpr option options[] = {{"threads", required_argument, nullptr, 'j'}, {}};
  const auto operands = numtools::parse_command_line(program, argc, argv, options, [&](int, const char* arg) {
    threads = numtools::threads_option(program, arg);
  });
  if (operands.size() > 1) numtools::usage_error(program, "extra operand " + numtools::quoted(operands[1]));
  int fd = 0;  // standard input
  if (!operands.empty() && std::string_view(operands[0]) != "-") {
    fd = ::open(operands[0], O_RDONLY | O_CLOEXEC);
    if (fd < 0) numtools::fail(program.name, numtools::quoted(operands[0]) + ": " + std::strerror(errno));
  }
  const auto write = [](const rootsum::answer& a) {
    // Both lines are formed before either is written, so that a failure to
    // form the second (out of memory) cannot follow a sum already written.
    const std::string sum = std::to_string(a.sum) + "\n";
    const std::string nonpowers = std::to_string(a.nonpowers) + " nonpowers\n";
    numtools::write_or_fail(program.name, STDOUT_FILENO, sum);
    numtools::write_or_fail(program.name, STDERR_FILENO, nonpowers);
  };
  if (rootsum::worth_threads(fd, threads)) return numtools::report(program, rootsum::solve_threads(fd, threads), write);
  widen_pipe(fd);
  numtools::token_reader in(fd);
  return numtools::answer(program, in, rootsum::solve, write);
}
