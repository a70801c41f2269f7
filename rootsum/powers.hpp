#pragma once
// The smallest perfect-power base of a signed 32-bit value, decided without
// a branch: one lookup in a table of the 1,601 powers below 2^31 with an
// exponent from 3 to 29, and one exact square test, for every value.
//
// A value that is such a higher power has the base the table gives; any
// other value x is a power exactly when it is a perfect square r^2, and its
// base is then r (were r a power c^m, r^2 = c^(2m) would be in the table).
// 0 and 1 are squares of themselves; a negative value is no power. sqrt is
// correctly rounded, so it is exact on a perfect square.
//
// The table is a two-choice (cuckoo) hash built at compile time: each power
// sits in one of two tables, and a lookup reads both and keeps the one that
// matches. A slot is one 32-bit word. The slot of x in a table is the top
// 11 bits of h = x * factor (mod 2^32), a bijection for an odd factor, so
// the low 21 bits of h tell x from every other value with that slot; the
// word holds those 21 bits above the base (at most 1,290, 11 bits). A
// probing table cost a loop with an unpredictable exit a value; this costs
// two loads and a few masks, and the scanner makes eight lookups with two
// gathers. 2 x 2,048 slots of 4 bytes: 16 KiB.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace rootsum {

struct power_table {
  static constexpr int slot_bits = 11, check_bits = 32 - slot_bits, base_bits = 11;
  static constexpr std::size_t slots = std::size_t{1} << slot_bits;
  static constexpr std::array<std::uint32_t, 2> factors = {0x9E3779B1u, 0x85EBCA77u};  // odd
  std::array<std::array<std::uint32_t, slots>, 2> words{};                             // 0: empty
  std::size_t size = 0;
  bool built = true;  // every power found a slot

  static constexpr std::uint32_t hash(int table, std::int32_t x) {
    return static_cast<std::uint32_t>(x) * factors[static_cast<std::size_t>(table)];
  }
  // The word of table `table` in x's slot, xor'ed with x's check bits: x's
  // base when that slot holds x, and otherwise a value with a check bit set
  // or 0 (an empty slot).
  constexpr std::uint32_t probe(int table, std::int32_t x) const {
    const std::uint32_t h = hash(table, x);
    return words[static_cast<std::size_t>(table)][h >> check_bits] ^ (h << base_bits);
  }

  // b when x is a higher power with smallest base b, otherwise 0. The
  // choice is made with masks: compilers turn a plain conditional here into
  // a branch that is hard to predict.
  constexpr std::uint32_t higher_base(std::int32_t x) const {
    const std::uint32_t a = probe(0, x), b = probe(1, x);
    constexpr std::uint32_t top = ~std::uint32_t{0} << base_bits;
    return (a & (0u - static_cast<std::uint32_t>((a & top) == 0))) |
           (b & (0u - static_cast<std::uint32_t>((b & top) == 0)));
  }

  // Places p with base b, moving the words in its way to their other table.
  constexpr void insert(std::int32_t p, std::uint32_t b) {
    int table = 0;
    for (int moves = 0; moves < 1000; ++moves) {
      const std::uint32_t h = hash(table, p);
      std::uint32_t& slot = words[static_cast<std::size_t>(table)][h >> check_bits];
      const std::uint32_t evicted = slot;
      slot = (h << base_bits) | b;
      if (evicted == 0) return;
      // The evicted power is recovered from its slot and check bits: h is a
      // bijection, inverted by the multiplicative inverse of the factor.
      const std::uint32_t old_h = ((h >> check_bits) << check_bits) | (evicted >> base_bits);
      p = static_cast<std::int32_t>(old_h * inverse(factors[static_cast<std::size_t>(table)]));
      b = evicted & ((1u << base_bits) - 1);
      table ^= 1;
    }
    built = false;
  }

  // The inverse of an odd f modulo 2^32, by Newton's iteration.
  static constexpr std::uint32_t inverse(std::uint32_t f) {
    std::uint32_t x = f;  // right to 3 bits
    for (int i = 0; i < 4; ++i) x *= 2 - f * x;
    return x;
  }
};

inline constexpr power_table higher_powers = [] {
  power_table table;
  // Bases ascending, so the first base met for a value is its smallest.
  // The exponent 30 is never tried: 2^30 is first met as 4^15.
  for (std::int64_t c = 2; c * c * c < (std::int64_t{1} << 31); ++c) {
    std::int64_t v = c * c;
    for (int k = 3; k <= 29 && (v *= c) < (std::int64_t{1} << 31); ++k) {
      const auto p = static_cast<std::int32_t>(v);
      if (table.higher_base(p) != 0) continue;  // met with a smaller base
      table.insert(p, static_cast<std::uint32_t>(c));
      ++table.size;
    }
  }
  return table;
}();
static_assert(higher_powers.built && higher_powers.size == 1601);
static_assert(power_table::inverse(power_table::factors[0]) * power_table::factors[0] == 1);

// The smallest base of x as power_root defines it, counting a non-power.
// The root of a square below 2^31 is at most 46,340, so r * r cannot wrap.
inline std::int32_t smallest_base(std::int32_t x, std::int64_t& nonpowers) {
  const auto higher = static_cast<std::int32_t>(higher_powers.higher_base(x));
  const auto r = static_cast<std::int32_t>(std::sqrt(static_cast<double>(std::max(x, 0))));
  const std::int32_t square = -static_cast<std::int32_t>(r * r == x);
  const std::int32_t other = -static_cast<std::int32_t>(higher == 0);  // no higher power
  const std::int32_t root = higher | (r & other);
  const std::int32_t nonpower = other & ~square;
  nonpowers -= nonpower;
  return root ^ ((root ^ x) & nonpower);  // masks again, not a branch
}

}  // namespace rootsum
