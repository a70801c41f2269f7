#pragma once
// The command-line conventions every program follows: --help and --version,
// usage errors (status 2), one-line error messages (status 1), checked writes,
// strict reading of integer tokens, and the main() that ties them together.

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "token_reader.hpp"

namespace numtools {

struct program_info {
  std::string_view name;   // as it appears in messages
  std::string_view usage;  // the --help text; the options are appended
};

// Why an input has no answer: a message without the program's name.
struct error {
  std::string message;
};

// Returns when there are no arguments. --help and --version print to standard
// output and exit 0; any other argument is a usage error and exits 2.
void handle_command_line(const program_info& program, int argc, char** argv);

// Writes "name: message" to standard error and exits with status 1.
[[noreturn]] void fail(std::string_view name, std::string_view message);

// Writes `text` to `stream` and flushes it; a failed write is reported as
// "name: write error: <reason>" with status 1, so an answer is never lost
// silently.
void write_or_fail(std::string_view name, std::FILE* stream, std::string_view text);

// "read error: <reason>" for the errno of a failed read.
std::string read_error(int err);

// The token in single quotes, escaped so that every message maps back to
// one token: \\ and \' for a backslash and a quote, \xHH for a byte that is
// not printable ASCII. A long token is shown by its start and its end, with
// "…" between (a real "…" in a token is escaped, so this one is unambiguous).
std::string quoted(std::string_view token);

// The same for the start of a token that was cut off: the start and "…".
std::string quoted_start(std::string_view token);

enum class parse_status { ok, not_integer, out_of_range };

// An integer token is an optional '+' or '-' followed by decimal digits and
// nothing else.
template <class T>
parse_status parse_integer(std::string_view token, T& value) {
  const char* first = token.data();
  const char* last = first + token.size();
  if (first != last && *first == '+') ++first;  // from_chars takes '-' only
  if (first == last || (*first == '-' && token.front() == '+')) return parse_status::not_integer;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec == std::errc::result_out_of_range && ptr == last) return parse_status::out_of_range;
  if (ec != std::errc{} || ptr != last) return parse_status::not_integer;
  return parse_status::ok;
}

// The message for a token that parse_integer refused; `range` names the range
// it must fit, e.g. "signed 64-bit".
std::string integer_error(std::string_view token, parse_status status, std::string_view range);

// Reads the next token into `value`. Nothing when it was an integer that
// fits; otherwise why not: "" at the end of the input (the caller knows what
// was missing), or the message for a failed read or a bad token.
template <class T>
std::optional<std::string> read_integer(token_reader& in, T& value, std::string_view range) {
  const auto token = in.next();
  if (!token) return in.failure();
  if (const auto s = parse_integer(*token, value); s != parse_status::ok) return integer_error(*token, s, range);
  return std::nullopt;
}

// From here on a failed allocation anywhere ends the process with
// "name: out of memory" on standard error and status 1, never an abort: the
// message is written without allocating, and no exception is thrown.
void exit_when_out_of_memory(std::string_view name);

// The whole of a program's main: the command line, then `solve` on standard
// input; an answer goes to `write`, an error to standard error (status 1).
// Input read past the last token used is handed back where it can be.
template <class Answer, class Write>
int run(const program_info& program, int argc, char** argv,
        std::variant<Answer, error> (*solve)(token_reader&), Write write) {
  exit_when_out_of_memory(program.name);
  handle_command_line(program, argc, argv);
  token_reader in(0);  // standard input
  const auto result = solve(in);
  in.give_back();
  if (const auto* e = std::get_if<error>(&result)) fail(program.name, e->message);
  write(std::get<Answer>(result));
  return 0;
}

}  // namespace numtools
