#pragma once
// The command-line conventions every program follows: --help and --version,
// usage errors (status 2), one-line error messages (status 1), checked writes,
// and strict parsing of integer tokens.

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

namespace numtools {

struct program_info {
  std::string_view name;   // as it appears in messages
  std::string_view usage;  // the full --help text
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

// The token in single quotes, with bytes that are not printable ASCII shown as
// \xHH and a very long token shortened, so a message stays one readable line.
std::string quoted(std::string_view token);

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

}  // namespace numtools
