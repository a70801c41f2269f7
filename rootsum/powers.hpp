#pragma once
// The smallest perfect-power base of a signed 32-bit value, decided without
// a branch: one lookup in a table of the 1,601 powers below 2^31 with an
// exponent from 3 to 29, then one exact square test for every value.
//
// A value x >= 2 that is such a higher power, with smallest base b, is
// replaced by b^2 before the test; any other value stays as it is. Then
// x is a power exactly when that number y is a perfect square, and its base
// is the root: a square r^2 that is no higher power has the base r (were r
// a power c^m, r^2 = c^(2m) would be in the table). 0 and 1 are squares of
// themselves; a negative y is no square. sqrt is correctly rounded, so it is
// exact on a perfect square.
//
// The table is a two-choice (cuckoo) hash built at compile time: each power
// sits in one of two slots, and a lookup reads both and keeps the one that
// matches. A probing table cost a loop with an unpredictable exit a value;
// this costs two loads and a few masks, about 40 instructions with the
// square test one value at a time (the scanner tests four or eight at
// once). 4,096 slots of 8 bytes: 32 KiB.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace rootsum {

struct power_table {
  static constexpr std::size_t slots = 4096;
  struct entry {
    std::int32_t power = 0;  // 0: empty (0 is no higher power)
    std::int32_t change = 0;  // power ^ (the square of its smallest base)
  };
  std::array<entry, slots> entries{};
  std::size_t size = 0;
  bool built = true;  // every power found a slot

  // The two slots of v: the top 12 bits of two products.
  static constexpr std::uint32_t first_factor = 0x9E3779B1u, second_factor = 0x85EBCA77u;
  static constexpr int slot_shift = 20;
  static constexpr std::size_t first(std::int32_t v) { return (static_cast<std::uint32_t>(v) * first_factor) >> slot_shift; }
  static constexpr std::size_t second(std::int32_t v) { return (static_cast<std::uint32_t>(v) * second_factor) >> slot_shift; }

  // b^2 when x is a higher power with smallest base b, otherwise x. An
  // empty slot matches only 0, and changes nothing. The choice is made with
  // masks: compilers turn a plain conditional here into a branch that is
  // hard to predict.
  constexpr std::int32_t square_of_base(std::int32_t x) const {
    const entry& a = entries[first(x)];
    const entry& b = entries[second(x)];
    const std::int32_t in_a = -static_cast<std::int32_t>(a.power == x);
    const std::int32_t in_b = -static_cast<std::int32_t>(b.power == x);
    return x ^ ((a.change & in_a) | (b.change & in_b));  // both are one entry when the slots coincide
  }

  // Places p, moving the entries in its way to their other slot.
  constexpr void insert(std::int32_t p, std::int32_t base_square) {
    entry e{p, p ^ base_square};
    std::size_t at = first(p);
    for (int moves = 0; moves < 1000; ++moves) {
      std::swap(e, entries[at]);
      if (e.power == 0) return;
      at = at == first(e.power) ? second(e.power) : first(e.power);
    }
    built = false;
  }
};

static_assert(sizeof(power_table::entry) == 8);  // scanners gather its fields by index

inline constexpr power_table higher_powers = [] {
  power_table table;
  // Bases ascending, so the first base met for a value is its smallest.
  // The exponent 30 is never tried: 2^30 is first met as 4^15.
  for (std::int64_t c = 2; c * c * c < (std::int64_t{1} << 31); ++c) {
    std::int64_t v = c * c;
    for (int k = 3; k <= 29 && (v *= c) < (std::int64_t{1} << 31); ++k) {
      const auto p = static_cast<std::int32_t>(v);
      if (table.square_of_base(p) != p) continue;  // met with a smaller base
      table.insert(p, static_cast<std::int32_t>(c * c));
      ++table.size;
    }
  }
  return table;
}();
static_assert(higher_powers.built && higher_powers.size == 1601);

// The smallest base of x as power_root defines it, counting a non-power.
// The root of a square below 2^31 is at most 46,340, so r * r cannot wrap.
inline std::int32_t smallest_base(std::int32_t x, std::int32_t& nonpowers) {
  const std::int32_t y = higher_powers.square_of_base(x);
  const auto r = static_cast<std::int32_t>(std::sqrt(static_cast<double>(std::max(y, 0))));
  const auto power = static_cast<std::int32_t>(r * r == y);
  nonpowers += 1 - power;
  return x ^ ((x ^ r) & -power);  // r for a power, else x: masks again, not a branch
}

}  // namespace rootsum
