// Command-line front end of rootsum: reads a count and that many integers,
// prints the sum of their smallest perfect-power bases, and reports on
// standard error how many were no perfect power.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "cli.hpp"
#include "progress.hpp"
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
    "  -P, --progress   show on standard error how far the reading has come (of a\n"
    "                   regular file: the share of its bytes, the rate and the\n"
    "                   time left): a line redrawn on a terminal, otherwise a\n"
    "                   line every 5 seconds, and a last line at the end\n"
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

// The command line, read.
struct command_line {
  // More threads than CPUs would only wait for them, each with its 128 KiB
  // buffer: threads_option keeps to the CPUs, so memory is bounded by the
  // machine, not by the option.
  unsigned threads = 0;  // the CPUs this process may use
  bool quiet = false;
  bool progress = false;
  rootsum::counted counted = rootsum::counted::yes;
  const char* file = nullptr;  // none, or "-": standard input
};

command_line read_command_line(int argc, char** argv) {
  using numtools::program_option;
  constexpr program_option options[] = {{"threads", program_option::required, 'j'},
                                        {"no-count", program_option::none, 'n'},
                                        {"quiet", program_option::none, 'q'},
                                        {"progress", program_option::none, 'P'}};
  command_line c;
  const auto operands = numtools::parse_command_line(program, argc, argv, options, [&](char letter, const char* arg) {
    if (letter == 'j') c.threads = numtools::threads_option(program, arg);
    if (letter == 'n') c.counted = rootsum::counted::no;
    if (letter == 'q') c.quiet = true;
    if (letter == 'P') c.progress = true;
  });
  if (operands.size() > 1) numtools::usage_error(program, numtools::extra_operand(operands[1]));
  if (!operands.empty() && std::string_view(operands[0]) != "-") c.file = operands[0];
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  numtools::exit_when_out_of_memory(program.name);
  const command_line options = read_command_line(argc, argv);
  numtools::exit_if_isa_refused(program.name);
  int fd = numtools::platform::standard_input;
  std::string named;  // the file operand, quoted, when there is one
  if (options.file != nullptr) {
    named = numtools::quoted(options.file);
    const auto file = numtools::platform::open_for_reading(options.file);
    if (file.fd < 0) numtools::fail(program.name, named + ": " + std::strerror(file.error));
    fd = file.fd;
  }
  const auto write = [quiet = options.quiet](const rootsum::totals& a) {
    // Both lines are formed before either is written, so that a failure to
    // form the second (out of memory) cannot follow a sum already written.
    const std::string sum = rootsum::decimal(a.sum) + "\n";
    const std::string nonpowers = quiet ? "" : std::to_string(a.nonpowers) + " nonpowers\n";
    numtools::write_or_fail(program.name, numtools::platform::standard_output, sum);
    numtools::write_or_fail(program.name, numtools::platform::standard_error, nonpowers);
  };
  // Of a regular file, the bytes from its offset; of anything else, a size
  // not known.
  const auto input = numtools::platform::inspect(fd);
  const std::int64_t total = input.error == 0 && input.regular && input.position >= 0
                                 ? std::max<std::int64_t>(input.size - input.position, 0)
                                 : -1;
  numtools::progress shown(program.name, options.progress, numtools::progress::unit::bytes, "read", total);
  auto result = rootsum::sum_of_input(fd, options.threads, options.counted, shown.counter());
  shown.finish();
  // A read error on a named file names it.
  if (auto* e = std::get_if<rootsum::error>(&result);
      e && !named.empty() && e->what == rootsum::error::kind::read_failure) {
    e->message = named + ": " + e->message;
  }
  return numtools::report(program, result, write);
}
