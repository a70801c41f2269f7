// rootsum: the sum over the input values of their smallest perfect-power base
// (exponents 29 down to 2; a value with none counts as itself and as a
// non-power).
//
// Method: a value x >= 2 that is a power with an exponent from 3 to 29 is
// one of only 1,601 below 2^31, found with its smallest base in a table
// built at compile time; every other value is a power exactly when one
// exact square test says so (powers.hpp). 0 and 1 are their own bases;
// negative values are never powers (no odd root is taken).
//
// Cost: O(1) per value (two table slots and one sqrt, no branch);
// memory O(1) whatever the input size. The driver reads whole tokens a
// block at a time and hands them to the block scanner (scan_fast.cpp); on a
// regular file several threads share the work (parallel.cpp). Measured on
// 10^7 mixed values (91 MB) with bench/rootsum.sh: see docs/benchmarks.md; under
// 3 MB peak on one thread, about 4 MB on eight.
// Status: checked against exact integer enumeration of every perfect power
// below 2^31 and against the pow-based search (every power and its
// neighbours, 2 million seeded values; all 2^32 values in an optional test),
// the 32-bit boundaries, and hand-worked cases; the scanners and the
// threaded path against the scalar, streaming reference.

#include "rootsum.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "reading.hpp"
#include "powers.hpp"
#include "scan.hpp"

namespace rootsum {

std::int32_t power_root(std::int32_t x, std::int64_t& nonpowers) { return smallest_base(x, nonpowers); }

std::int32_t power_root(std::int32_t x, std::int32_t& nonpowers) {
  std::int64_t counted = nonpowers;
  const std::int32_t base = smallest_base(x, counted);
  if (counted > INT32_MAX) throw std::overflow_error("the count of non-powers is past the 32-bit range");
  nonpowers = static_cast<std::int32_t>(counted);
  return base;
}

answer sum_of_roots(std::span<const std::int32_t> values) {
  // The decide step of the fast scanner over the array, the sum kept in 128
  // bits and checked against the 64 of the answer at the end.
  int128 sum = 0;
  answer a;
  decide_values(values, sum, a.nonpowers);
  if (sum < INT64_MIN || sum > INT64_MAX) throw std::overflow_error("the sum is out of the signed 64-bit range");
  a.sum = static_cast<std::int64_t>(sum);
  return a;
}

void power_roots(std::span<const std::int32_t> values, std::span<std::int32_t> bases, std::int64_t& nonpowers) {
  if (bases.size() != values.size()) throw std::invalid_argument("power_roots needs one base for each value");
  decide_bases(values, bases.data(), nonpowers);
}

std::string too_few_values(std::int32_t count, std::int64_t got) {
  return "expected " + std::to_string(count) + (count == 1 ? " value" : " values") + ", got " + std::to_string(got);
}

std::string bad_token_message(std::string_view view, std::size_t at) {
  std::size_t end = at;
  while (end < view.size() && !numtools::is_space(view[end])) ++end;
  const std::string_view token = view.substr(at, end - at);
  if (token.size() > numtools::token_reader::max_token) return numtools::token_reader::too_long_message(token);
  std::int32_t value = 0;
  return numtools::integer_error(token, numtools::parse_integer(token, value), "signed 32-bit");
}

std::string place(std::int64_t index, std::int64_t byte) {
  return "value " + std::to_string(index) + " at byte " + std::to_string(byte) + ": ";
}

std::string decimal(int128 sum) { return numtools::to_decimal(sum); }

std::optional<error> read_count(numtools::token_reader& in, counted c, std::int64_t& limit) {
  if (c == counted::no) return std::nullopt;
  std::int32_t count = 0;
  auto why = numtools::read_integer(in, count, "signed 32-bit");
  if (why && why->message.empty()) why->message = "missing count";
  if (!why) limit = count;
  return why;
}

std::variant<totals, error> solve(numtools::token_reader& in, counted c, std::atomic<std::int64_t>* done) {
  const std::int64_t start = in.position();
  std::int64_t limit = INT64_MAX;
  if (auto why = read_count(in, c, limit)) return std::move(*why);
  if (done != nullptr) done->store(in.position() - start, std::memory_order_relaxed);
  // The values: whole tokens a block at a time, through the fast scanner
  // where the reader's buffer has the padding it needs. A block's sum fits
  // 64 bits; the whole sum is kept in 128.
  totals sum;
  tally t;
  while (t.values < limit) {
    const std::string_view block = in.whole_tokens();
    if (block.empty()) {
      if (in.failed_on_length()) return error{place(t.values + 1, in.position() - start) + in.failure()};
      if (!in.failure().empty()) return numtools::reader_failure(in);
      if (c == counted::no) break;
      return error{too_few_values(static_cast<std::int32_t>(limit), t.values)};
    }
    const scan_stop stop = in.padded() ? scan_fast(block, limit, t) : scan_scalar(block, limit, t);
    in.consume(stop.at);
    if (done != nullptr) done->store(in.position() - start, std::memory_order_relaxed);
    sum.sum += t.sum;
    t.sum = 0;
    if (stop.bad) return error{place(t.values + 1, in.position() - start) + bad_token_message(block, stop.at)};
  }
  sum.nonpowers = t.nonpowers;
  return sum;
}

}  // namespace rootsum
