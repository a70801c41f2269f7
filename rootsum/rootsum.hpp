#pragma once
// Replaces each perfect power by its smallest base (exponents 29 down to 2),
// sums the results and counts the values that are no such power.

#include <atomic>
#include <cstdint>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "int128.hpp"
#include "messages.hpp"
#include "token_reader.hpp"
#include "numtools/rootsum.hpp"

namespace rootsum {

using numtools::error;

using numtools::int128;  // __int128 where the compiler has it

// What the program prints: the sum, exact however many values there are
// (past 2^32 values it may leave 64 bits), and the non-powers.
struct totals {
  int128 sum = 0;
  std::int64_t nonpowers = 0;
};

// Whether the input starts with a count of the values that follow.
enum class counted { yes, no };

// Reads a count and then that many values, all signed 32-bit integers, and
// sums their power_root; nothing after the count-th value is read. A count
// of 0 or below reads no values. With counted::no there is no count, and
// every value to the end of the input is used. When `done` is given, the
// bytes read past the reader's first position are stored there after each
// block (for the progress line).
std::variant<totals, error> solve(numtools::token_reader& in, counted c = counted::yes,
                                  std::atomic<std::int64_t>* done = nullptr);

// The count, with counted::yes, into `limit` (left as it is with
// counted::no), or why there is none ("missing count", a bad token, a read
// error).
std::optional<error> read_count(numtools::token_reader& in, counted c, std::int64_t& limit);

// power_root over every value, each base written to bases[i] (of the
// values' size) and the non-powers added to `nonpowers`: the decide of
// sum_of_roots at the chosen instruction-set level.
void power_roots(std::span<const std::int32_t> values, std::span<std::int32_t> bases, std::int64_t& nonpowers);

// The program's reading of `fd` from its position: on up to `threads`
// threads (0: the CPUs the process may use, and never more) where it is a
// regular file long enough to share, otherwise as a stream; either way the
// file offset is left just after the last token used where it can be.
// `done`, when given, holds the bytes read so far from that position, in
// input order on threads too (for the progress line).
std::variant<totals, error> sum_of_input(int fd, unsigned threads, counted c,
                                         std::atomic<std::int64_t>* done = nullptr);

// "expected 5 values, got 3", for input that ends before the count.
std::string too_few_values(std::int32_t count, std::int64_t got);

// The message for the bad token that starts at `at` in a view of whole
// tokens.
std::string bad_token_message(std::string_view view, std::size_t at);

// Where a bad value is, before its message: "value 4 at byte 11: ", its
// index among the values from 1 and the offset of its token from the start
// of the input.
std::string place(std::int64_t index, std::int64_t byte);

// The sum in decimal.
std::string decimal(int128 sum);

}  // namespace rootsum
