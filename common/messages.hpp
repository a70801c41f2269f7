#pragma once
// The messages numtools gives, each made by one function, and the error
// that carries one: its kind, so that callers act on what went wrong rather
// than on its text (a read error is an OSError to Python and names the file
// in rootsum; the rest is input without an answer), and for a read error
// the system's error number.

#include <cstdint>
#include <string>
#include <string_view>

namespace numtools {

struct error {
  enum class kind { no_answer, read_failure, out_of_memory };
  std::string message;  // without the program's name
  kind what = kind::no_answer;
  int code = 0;  // for a read failure, the error number
};

// The token in single quotes, escaped so that every message maps back to
// one token: \\ and \' for a backslash and a quote, \xHH for a byte that is
// not printable ASCII. A long token is shown by its start and its end, with
// "…" between (a real "…" in a token is escaped, so this one is unambiguous).
std::string quoted(std::string_view token);
// The same for the start of a token that was cut off: the start and "…".
std::string quoted_start(std::string_view token);

// "'x' is not an integer", or "'4294967296' is out of the signed 32-bit
// range" (`range` names the range the value must fit).
std::string not_an_integer(std::string_view token);
std::string outside_range(std::string_view token, std::string_view range);

// "'x' is not a number" and "'1e5000' is out of range", for reals.
std::string not_a_number(std::string_view token);
std::string real_out_of_range(std::string_view token);

// "read error: <reason>" for the error number of a failed read, and the
// error that carries it.
std::string read_error(int err);
error read_failure(int err);

// "out of memory".
error out_of_memory();

// "extra operand 'x'".
std::string extra_operand(std::string_view operand);

// For a rank past the count of candidates of N: "there are no candidates
// for N=1", "there is only 1 candidate for N=2", "there are only 13
// candidates for N=20".
std::string too_few_candidates(std::int64_t n, std::int64_t count);

// "ranks start at 1, not 0".
std::string rank_below_one(std::int64_t rank);

}  // namespace numtools
