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
#include "isa.hpp"
#include "parallel.hpp"
#include "rootsum.hpp"

namespace {

constexpr numtools::program_info program{
    "rootsum",
    "Usage: rootsum [OPTION]... [FILE]\n"
    "Replace each value that is a perfect power b^k (k from 2 to 29) by its smallest\n"
    "base b, leave every other value as it is, and print the sum of the results.\n"
    "\n"
    "FILE, or standard input when FILE is - or absent, holds a count and then that\n"
    "many values, signed 32-bit decimal integers separated by white space; anything\n"
    "after them is not used. A count of 0 or below reads no values. The sum is\n"
    "printed on standard output, then \"N nonpowers\" on standard error, N being how\n"
    "many values were no perfect power (0 and 1 are their own bases; negative\n"
    "values are never powers). A bad value is named with its place: its index\n"
    "among the values, from 1, and the offset of its token in the input, from 0.\n"
    "\n"
    "A regular file (FILE, or standard input redirected from one) is read by\n"
    "several threads, each scanning its own chunks; the answer, the error for the\n"
    "first bad token and the file offset left behind are those of one thread.\n"
    "\n"
    "Options:\n"
    "  -j, --threads=N  use up to N threads on a regular file, and no more than\n"
    "                   the CPUs this process may use (0, the default: all of them)\n"
    "  -n, --no-count   the input has no leading count: every value to its end is\n"
    "                   used (the sum is exact even past 64 bits)\n"
    "  -q, --quiet      do not print the nonpowers line\n"
    "  -h, --help       show this help and exit\n"
    "      --version    show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  an answer\n"
    "  1  the input has none (not an integer, out of the 32-bit range, fewer\n"
    "     values than the count, FILE cannot be read): a message on standard\n"
    "     error, nothing on standard output; also when the nonpowers line cannot\n"
    "     be written, the sum being out by then\n"
    "  2  a wrong command line, or a NUMTOOLS_ISA this processor cannot follow\n"
    "\n"
    "Examples:\n"
    "  $ echo 5 4 8 9 10 64 | rootsum\n"
    "  19\n"
    "  1 nonpowers\n"
    "  $ echo 4 8 9 | rootsum --no-count --quiet\n"
    "  7\n"
    "  $ echo 5 10 20 30 4x4 50 | rootsum\n"
    "  rootsum: value 4 at byte 11: '4x4' is not an integer\n"};

}  // namespace

int main(int argc, char** argv) {
  numtools::exit_when_out_of_memory(program.name);
  // More threads than CPUs would only wait for them, each with its 128 KiB
  // buffer: threads_option keeps to the CPUs, so memory is bounded by the
  // machine, not by the option.
  unsigned threads = numtools::usable_cpus();
  bool quiet = false;
  auto counted = rootsum::counted::yes;
  constexpr option options[] = {{"threads", required_argument, nullptr, 'j'},
                                {"no-count", no_argument, nullptr, 'n'},
                                {"quiet", no_argument, nullptr, 'q'},
                                {}};
  const auto operands = numtools::parse_command_line(program, argc, argv, options, [&](int c, const char* arg) {
    if (c == 'j') threads = numtools::threads_option(program, arg);
    if (c == 'n') counted = rootsum::counted::no;
    if (c == 'q') quiet = true;
  });
  if (operands.size() > 1) numtools::usage_error(program, "extra operand " + numtools::quoted(operands[1]));
  numtools::exit_if_isa_refused(program.name);
  int fd = 0;         // standard input
  std::string named;  // the file operand, quoted, when there is one
  if (!operands.empty() && std::string_view(operands[0]) != "-") {
    // A file that cannot be read is named: a directory opens, but is no input.
    const std::string file = numtools::quoted(operands[0]);
    fd = ::open(operands[0], O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) errno = EISDIR, fd = -1;
    if (fd < 0) numtools::fail(program.name, file + ": " + std::strerror(errno));
    named = file;
  }
  const auto write = [quiet](const rootsum::totals& a) {
    // Both lines are formed before either is written, so that a failure to
    // form the second (out of memory) cannot follow a sum already written.
    const std::string sum = rootsum::decimal(a.sum) + "\n";
    const std::string nonpowers = quiet ? "" : std::to_string(a.nonpowers) + " nonpowers\n";
    numtools::write_or_fail(program.name, STDOUT_FILENO, sum);
    numtools::write_or_fail(program.name, STDERR_FILENO, nonpowers);
  };
  std::variant<rootsum::totals, rootsum::error> result;
  if (rootsum::worth_threads(fd, threads)) {
    result = rootsum::solve_threads(fd, threads, rootsum::default_chunk_bytes, counted);
  } else {
    numtools::widen_pipe(fd);  // cut the wall time of `cat FILE | rootsum` by some 40%
    numtools::token_reader in(fd);
    result = rootsum::solve(in, counted);
    in.give_back();
  }
  // A read error on a named file names it.
  if (auto* e = std::get_if<rootsum::error>(&result); e && !named.empty() && numtools::is_read_error(e->message)) {
    e->message = named + ": " + e->message;
  }
  return numtools::report(program, result, write);
}
