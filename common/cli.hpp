#pragma once
// The command-line conventions every program follows: --help and --version,
// usage errors (status 2), one-line error messages (status 1), checked writes,
// strict reading of integer tokens, and the main() that ties them together.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "numtools/parse.hpp"
#include "token_reader.hpp"

struct option;  // <getopt.h>

namespace numtools {

struct program_info {
  std::string_view name;   // as it appears in messages
  std::string_view usage;  // the --help text, options included
};

// Why an input has no answer: a message without the program's name.
struct error {
  std::string message;
};

// The command line: getopt_long over `options`, a table ending in a zero
// entry that need not list --help, -h and --version (they are added). Each of
// the program's own options is passed to on_option(val, optarg), optarg null
// for an optional argument not given; --help and --version print to
// standard output and exit 0; an unknown option or a missing option
// argument is a usage error. An argument that starts with '-' and then a
// digit or '.' is a number, not an option (kthsmooth 20 -3, powereq -3 -4 5),
// as operand or as option argument; "--" ends the options, so that any
// operand may start with '-'. Returns the operands.
std::span<char* const> parse_command_line(const program_info& program, int argc, char** argv, const option* options,
                                          const std::function<void(int, const char*)>& on_option);

// Writes "name: message" and the try-help line to standard error and exits
// with status 2.
[[noreturn]] void usage_error(const program_info& program, std::string_view message);

// The CPUs this process may run on (sched_getaffinity), at least 1.
unsigned usable_cpus();

// The argument of -j: a number of threads from 0 to 1024, 0 (and the
// default) meaning the CPUs this process may use; never more than those,
// which could only wait for them. Anything else is a usage error.
unsigned threads_option(const program_info& program, const char* arg);

// Writes "name: message" to standard error and exits with status 1.
[[noreturn]] void fail(std::string_view name, std::string_view message);

// When fd is a pipe, asks for a 1 MiB pipe buffer (the usual most a user may
// set), so that the side that writes runs ahead of the side that reads
// instead of waiting for it at every 64 KiB. Best effort: where the system
// refuses, the pipe stays as it is.
void widen_pipe(int fd);

// Writes all of `bytes` to `fd` with write(2): a short write goes on, EINTR
// is retried, and a non-blocking descriptor that is full is waited on with
// poll(2), as a blocking one would wait. 0, or the errno of the failure.
int write_all(int fd, std::string_view bytes);

// Writes `text` to `fd` (unbuffered: nothing is left for exit to flush); a
// failed write is reported as "name: write error: <reason>" with status 1, so
// an answer is never lost silently.
void write_or_fail(std::string_view name, int fd, std::string_view text);

// "read error: <reason>" for the errno of a failed read.
std::string read_error(int err);
// Whether a message is one that read_error made.
bool is_read_error(std::string_view message);

// The token in single quotes, escaped so that every message maps back to
// one token: \\ and \' for a backslash and a quote, \xHH for a byte that is
// not printable ASCII. A long token is shown by its start and its end, with
// "…" between (a real "…" in a token is escaped, so this one is unambiguous).
std::string quoted(std::string_view token);

// The same for the start of a token that was cut off: the start and "…".
std::string quoted_start(std::string_view token);

// The message for a token that parse_integer refused; `range` names the range
// it must fit, e.g. "signed 64-bit".
std::string integer_error(std::string_view token, parse_status status, std::string_view range);

// One integer token, from the input or the command line, into `value`:
// nothing when it is an integer that fits, otherwise the message, under the
// same rules everywhere (a token longer than token_reader::max_token is
// refused whatever it holds).
template <class T>
std::optional<std::string> integer_token(std::string_view token, T& value, std::string_view range) {
  if (token.size() > token_reader::max_token) return token_reader::too_long_message(token);
  if (const auto s = parse_integer(token, value); s != parse_status::ok) return integer_error(token, s, range);
  return std::nullopt;
}

// An operand that may be an integer expression (expression.hpp): 1e18,
// 2^63-1, (10^9)^2. Nothing when it is one whose value fits a signed 64-bit
// integer, otherwise the message: the same as integer_token's for a plain
// integer or junk, with the reason added for an expression that fails
// ("'10^-1' is not an integer: negative exponent").
std::optional<std::string> expression_token(std::string_view token, std::int64_t& value);

// Reads the next token into `value`. Nothing when it was an integer that
// fits; otherwise why not: "" at the end of the input (the caller knows what
// was missing), or the message for a failed read or a bad token.
template <class T>
std::optional<std::string> read_integer(token_reader& in, T& value, std::string_view range) {
  const auto token = in.next();
  if (!token) return in.failure();
  return integer_token(*token, value, range);
}

// From here on a failed allocation anywhere ends the process with
// "name: out of memory" on standard error and status 1, never an abort: the
// message is written without allocating, and no exception is thrown. When
// several threads fail at once, the line is written once.
void exit_when_out_of_memory(std::string_view name);

// While one is alive, a failed allocation on this thread throws
// std::bad_alloc as usual instead of ending the process: for work that can
// be done without, such as a thread that need not be started.
class recoverable_allocation {
 public:
  recoverable_allocation() noexcept;
  ~recoverable_allocation();
  recoverable_allocation(const recoverable_allocation&) = delete;
  recoverable_allocation& operator=(const recoverable_allocation&) = delete;
};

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
