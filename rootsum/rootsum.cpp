// rootsum: the sum over the input values of their smallest perfect-power base
// (exponents 29 down to 2; a value with none counts as itself and as a
// non-power).
//
// Method: a value x >= 2 that is a power with an exponent from 3 to 29 is
// one of only 1,601 below 2^31, found with its smallest base in a table
// built at compile time; any other power is a square whose root is its base,
// and sqrt, correctly rounded, is exact on a perfect square. 0 and 1 are
// their own bases; negative values are never powers (the exponent 1/k of a
// root estimate is never an integer, so no odd root is taken).
//
// Cost: O(1) per value (one hash probe, about two slots, and one sqrt);
// memory O(1) whatever the input size. The driver reads whole tokens a
// block at a time and hands them to the block scanner (scan_fast.cpp); on a
// regular file several threads share the work (parallel.cpp). Measured on
// 10^7 mixed values (91 MB) with bench/rootsum.sh: see the README; under
// 3 MB peak on one thread, about 4 MB on eight.
// Status: checked against exact integer enumeration of every perfect power
// below 2^31 and against the pow-based search (every power and its
// neighbours, 2 million seeded values; all 2^32 values in an optional test),
// the 32-bit boundaries, and hand-worked cases; the scanners and the
// threaded path against the scalar, streaming reference.

#include "rootsum.hpp"

#include <array>
#include <cmath>
#include <cstddef>

#include "cli.hpp"
#include "scan.hpp"

namespace rootsum {

namespace {

// The perfect powers below 2^31 with an exponent from 3 to 29, each with its
// smallest base, in an open-addressing hash table built at compile time.
// 4,096 slots for 1,601 values keep a miss under two probes; a binary search
// over the sorted values cost 70 instructions and a dozen unpredictable
// branches a value, the largest share of the search.
struct power_index {
  static constexpr std::size_t slots = 4096;
  std::array<std::int32_t, slots> value{};  // 0: empty (0 is no such power)
  std::array<std::int16_t, slots> base{};
  std::size_t size = 0;

  static constexpr std::size_t slot_of(std::int32_t v) {
    return (static_cast<std::uint32_t>(v) * 0x9E3779B1u) >> 20;  // the top 12 bits
  }
  constexpr std::size_t find_slot(std::int32_t v) const {
    std::size_t i = slot_of(v);
    while (value[i] != 0 && value[i] != v) i = (i + 1) % slots;
    return i;
  }
  // The smallest base of v, or 0 when v is not in the table.
  constexpr std::int32_t find(std::int32_t v) const { return base[find_slot(v)]; }
};

constexpr power_index higher_powers = [] {
  power_index index;
  // Bases ascending, so the first base stored for a value is its smallest.
  // 2^30 is stored as 4^15: the exponent 30 is never tried.
  for (std::int64_t c = 2; c * c * c < (std::int64_t{1} << 31); ++c) {
    std::int64_t v = c * c;
    for (int k = 3; k <= 29 && (v *= c) < (std::int64_t{1} << 31); ++k) {
      const std::size_t i = index.find_slot(static_cast<std::int32_t>(v));
      if (index.value[i] != 0) continue;
      index.value[i] = static_cast<std::int32_t>(v);
      index.base[i] = static_cast<std::int16_t>(c);
      ++index.size;
    }
  }
  return index;
}();
static_assert(higher_powers.size == 1601);

}  // namespace

std::int32_t power_root(std::int32_t x, std::int32_t& nonpowers) {
  if (x == 0 || x == 1) return x;  // 0^k and 1^k: their own bases
  if (x > 1) {
    // A power with an exponent of 3 or more has its smallest base in the
    // table; otherwise only a square is left, whose root is its base.
    if (const std::int32_t base = higher_powers.find(x); base != 0) return base;
    // sqrt is correctly rounded, so it is exact when x is a perfect square.
    const auto r = static_cast<std::int32_t>(std::sqrt(static_cast<double>(x)));
    if (static_cast<std::int64_t>(r) * r == x) return r;
  }
  ++nonpowers;  // negative values are never powers
  return x;
}

answer sum_of_roots(std::span<const std::int32_t> values) {
  answer a;
  for (const std::int32_t x : values) a.sum += power_root(x, a.nonpowers);
  return a;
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

std::variant<answer, error> solve(numtools::token_reader& in) {
  std::int32_t count = 0;
  if (auto why = numtools::read_integer(in, count, "signed 32-bit")) return error{why->empty() ? "missing count" : *why};
  // The values: whole tokens a block at a time, through the fast scanner
  // where the reader's buffer has the padding it needs.
  tally t;
  while (t.values < count) {
    const std::string_view block = in.whole_tokens();
    if (block.empty()) {
      if (!in.failure().empty()) return error{in.failure()};
      return error{too_few_values(count, t.values)};
    }
    const scan_stop stop = in.padded() ? scan_fast(block, count, t) : scan_scalar(block, count, t);
    in.consume(stop.at);
    if (stop.bad) return error{bad_token_message(block, stop.at)};
  }
  return answer{t.sum, t.nonpowers};
}

}  // namespace rootsum
