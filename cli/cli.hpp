#pragma once
// The conventions of the programs, and only theirs (the library has none of
// this): the command line with --help and --version, usage errors (status
// 2), one-line error messages (status 1), checked writes, the end of the
// process on a failed allocation, and the main() steps that tie them
// together.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "allocation.hpp"
#include "messages.hpp"
#include "platform.hpp"
#include "reading.hpp"
#include "token_reader.hpp"

namespace numtools {

struct program_info {
  std::string_view name;   // as it appears in messages
  std::string_view usage;  // the --help text, options included
};

// One of a program's options: --name, and -letter.
struct program_option {
  const char* name;
  enum argument_kind { none, required, optional } argument;
  char letter;
};

// The command line, by the usual conventions: -abc is -a -b -c; an option's
// argument follows it in the same argument (-j4, --threads=4) or, when it
// must have one, as the next argument (-j 4, --threads 4), and an optional
// one only in the same argument (--count=20, -c20); a long option may be cut
// to a prefix of its name that no other shares; operands and options may
// come in any order, and "--" ends the options, so that any operand may
// start with '-'. An argument that starts with '-' and then a digit or '.'
// is a number, not an option (kthsmooth 20 -3, powereq -3 -4 5). -h and
// --help print the usage, --version the version, to standard output, and
// exit 0. Each of the program's options is passed in order to
// on_option(letter, argument), the argument null when there is none; an
// unknown option, an argument where none is taken or a missing one is a
// usage error. Returns the operands, in order.
std::vector<char*> parse_command_line(const program_info& program, int argc, char** argv,
                                      std::span<const program_option> options,
                                      const std::function<void(char, const char*)>& on_option);

// Writes "name: message" and the try-help line to standard error and exits
// with status 2.
[[noreturn]] void usage_error(const program_info& program, std::string_view message);

// The argument of -j: a number of threads from 0 to 1024, 0 (and the
// default) meaning the CPUs this process may use; never more than those,
// which could only wait for them. Anything else is a usage error.
unsigned threads_option(const program_info& program, const char* arg);

// Writes "name: message" to standard error and exits with status 1.
[[noreturn]] void fail(std::string_view name, std::string_view message);

// Ends the program for a write that failed with `err`: "name: write error:
// <reason>" with status 1, so an answer is never lost silently. A reader
// that went away is no error to report: SIGPIPE ends the program as it would
// any, and where there is none (ignored, or on Windows) EPIPE ends it
// quietly with status 1.
[[noreturn]] void exit_write_failed(std::string_view name, int err);

// Writes `text` to `fd` (unbuffered: nothing is left for exit to flush), or
// ends the program as exit_write_failed does. Only where no other thread
// runs: exit does not wait for them.
void write_or_fail(std::string_view name, int fd, std::string_view text);

// From here on a failed allocation anywhere ends the process with
// "name: out of memory" on standard error and status 1, never an abort: the
// message is written without allocating, and no exception is thrown. When
// several threads fail at once, the line is written once. Within a
// recoverable_allocation the allocation throws std::bad_alloc instead.
void exit_when_out_of_memory(std::string_view name);

// When NUMTOOLS_ISA (or its old name NUMTOOLS_SCAN) names a level this
// processor or build cannot run, or none at all, writes "name: <why>" to
// standard error and exits with status 2; otherwise returns.
void exit_if_isa_refused(std::string_view name);

// An answer goes to `write` (status 0), an error to standard error (status 1).
template <class Answer, class Write>
int report(const program_info& program, const std::variant<Answer, error>& result, Write write) {
  if (const auto* e = std::get_if<error>(&result)) fail(program.name, e->message);
  write(std::get<Answer>(result));
  return 0;
}

// Answers from `in` (standard input or the operands): an answer goes to
// `write`, an error to standard error (status 1). Input read past the last
// token used is handed back where it can be.
template <class Answer, class Write>
int answer(const program_info& program, token_reader& in, std::variant<Answer, error> (*solve)(token_reader&),
           Write write) {
  const auto result = solve(in);
  in.give_back();
  return report(program, result, write);
}

}  // namespace numtools
