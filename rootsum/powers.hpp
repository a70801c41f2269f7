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
// The table is a hash with a window of two slots, built at compile time:
// the home of x is the top 13 bits of h = x * factor (mod 2^32), a
// bijection for an odd factor, and each power sits at its home or in the
// slot after it, so that one 64-bit load reads all the places it may be.
// A slot is one 32-bit word: the low 19 bits of h, which tell x from every
// other value with that home, a bit set when the word is one slot past its
// home, and the base (at most 1,290, 11 bits). The factor was found by a
// search for one that leaves no three powers a home and its neighbour to
// share; the build checks it. A cuckoo table with two 2,048-slot halves
// cost two lookups a value, and the AVX-512 scanner's gathers took twice
// the time (32 elements for 16 values where this takes 16 of 64 bits).
// 8,194 slots of 4 bytes: 32 KiB.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace rootsum {

struct power_table {
  static constexpr int home_bits = 13, check_bits = 32 - home_bits, base_bits = 11;
  static constexpr std::size_t homes = std::size_t{1} << home_bits;
  static constexpr std::uint32_t factor = 0x8821E79Bu;                   // odd
  static constexpr std::uint32_t moved = std::uint32_t{1} << base_bits;  // a word one past its home
  static constexpr std::uint32_t no_base = moved;
  // 0: empty. One slot past the last home, and one to keep the 64-bit
  // loads of the last home inside the array.
  alignas(64) std::array<std::uint32_t, homes + 2> words{};
  std::size_t size = 0;
  bool built = true;  // every power found a slot

  static constexpr std::uint32_t hash(std::int32_t x) { return static_cast<std::uint32_t>(x) * factor; }
  // What the word at x's home holds for x, but for the base: its check
  // bits above the moved bit (the word after the home holds that, with the
  // moved bit set).
  static constexpr std::uint32_t tag(std::uint32_t h) { return (h << home_bits) >> (home_bits - base_bits - 1); }

  // b when x is a higher power with smallest base b, otherwise 0: each of
  // the two words xor'ed with what it holds for x leaves x's base, below
  // no_base, where it holds x, and otherwise a value of no_base or more, or
  // 0 (an empty home with check bits 0). The choice is made with masks:
  // compilers turn a plain conditional here into a branch that is hard to
  // predict.
  constexpr std::uint32_t higher_base(std::int32_t x) const {
    const std::uint32_t h = hash(x), home = h >> check_bits;
    const std::uint32_t a = words[home] ^ tag(h), b = words[home + 1] ^ (tag(h) | moved);
    return (a & (0u - static_cast<std::uint32_t>(a < no_base))) | (b & (0u - static_cast<std::uint32_t>(b < no_base)));
  }
};

// The powers from an exponent of 3 to 29 below 2^31 with their smallest
// bases, placed home by home: each in the first free slot of its home and
// the next. Placing them in the order of their homes finds a place for
// every one wherever any assignment does.
inline constexpr power_table higher_powers = [] {
  power_table table;
  // Up to two powers a home (a third could not be placed): the power and
  // its base.
  std::array<std::array<std::pair<std::int32_t, std::uint32_t>, 2>, power_table::homes> at{};
  std::array<int, power_table::homes> count{};
  // Bases ascending, so the first base met for a value is its smallest.
  // The exponent 30 is never tried: 2^30 is first met as 4^15.
  for (std::int64_t c = 2; c * c * c < (std::int64_t{1} << 31); ++c) {
    std::int64_t v = c * c;
    for (int k = 3; k <= 29 && (v *= c) < (std::int64_t{1} << 31); ++k) {
      const auto p = static_cast<std::int32_t>(v);
      const std::uint32_t home = power_table::hash(p) >> power_table::check_bits;
      bool met = false;
      for (int i = 0; i < count[home]; ++i) met = met || at[home][static_cast<std::size_t>(i)].first == p;
      if (met) continue;  // with a smaller base
      if (count[home] == 2) {
        table.built = false;
        continue;
      }
      at[home][static_cast<std::size_t>(count[home]++)] = {p, static_cast<std::uint32_t>(c)};
      ++table.size;
    }
  }
  std::size_t next_free = 0;
  for (std::size_t home = 0; home < power_table::homes; ++home) {
    for (int i = 0; i < count[home]; ++i) {
      const auto [p, base] = at[home][static_cast<std::size_t>(i)];
      const std::size_t slot = std::max(home, next_free);
      if (slot > home + 1) {
        table.built = false;
        continue;
      }
      table.words[slot] = power_table::tag(power_table::hash(p)) | (slot == home ? 0 : power_table::moved) | base;
      next_free = slot + 1;
    }
  }
  return table;
}();
static_assert(higher_powers.built && higher_powers.size == 1601);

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
