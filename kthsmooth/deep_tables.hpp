#pragma once
// The deep product tables of kthsmooth's counting walk: for every r >= 4 and
// j whose largest product g[j]^r is below 2^32, the sorted products of
// exactly r primes of index 1..j, each with an index by octave that finds
// where a value falls in two loads and a search of a few entries. Internal:
// not part of the installed interface.
//
// They end a walk r levels above the leaves, where the compile-time tables
// of product_tables.hpp end it three levels above, so a deep count visits
// about a hundredth of the prefixes.
//
// Cost: all of them together hold 750,287 products (2.9 MiB) and 0.3 MiB
// of index, built once for the process, on first use, in about 1.7e7
// instructions, and then only read (by any thread): the counter takes them
// only for a deep rank (see select.cpp) or a long listing, whose walks cost
// more than that. A search of one costs two loads and a few comparisons.
// Status: counts and collections with them checked against the walk that
// ends in the depth-3 tables, at random values, at candidates and their
// neighbours, up to N = 2^63 - 1 (kthsmooth_test), and deep queries against
// the earlier build on 1,280 random deep (N, K).

#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "primes.hpp"

namespace kthsmooth::detail {

class deep_tables {
 public:
  static constexpr int first_depth = 4;  // shallower tables are product_tables.hpp's

  // The tables, built by the first call; throws std::bad_alloc (and a
  // later call tries again) when their memory cannot be had.
  static const deep_tables& shared();

  // The largest j with a table of r primes, 0 for none; 0 below first_depth.
  int widest(int r) const {
    assert(0 <= r && r <= max_multiset_size);
    return widest_[static_cast<std::size_t>(r)];
  }

  // How many products of r primes of index 1..j are >= need, for
  // first_depth <= r and 1 <= j <= widest(r).
  std::int64_t at_least(int r, int j, std::int64_t need) const {
    const table& t = get(r, j);
    return static_cast<std::int64_t>(t.size - position(t, need));
  }

  // Those in [from, to], in increasing order.
  std::span<const std::uint32_t> between(int r, int j, std::int64_t from, std::int64_t to) const {
    const table& t = get(r, j);
    const std::size_t first = position(t, from);
    return {t.values + first, position(t, to + 1) - first};
  }

 private:
  // Above every product, which is below 2^32 - 1 (the latter is not
  // 127-smooth); it ends each table, for the merge and the index.
  static constexpr std::uint32_t sentinel = 0xffffffff;

  // A table's values and index lie in one block for all of them, taken at
  // once: a few hundred blocks of their own cost as many allocations, each
  // one that may fail.
  struct table {
    std::uint32_t* values = nullptr;  // size values, then the sentinel
    std::uint32_t* index = nullptr;   // the first value of each bucket from base on; then the end
    std::size_t size = 0;
    std::uint32_t base = 0, last = 0;  // the buckets from base to base + last
    int bits = 0;
  };

  // Buckets in increasing order of value: the octave of v, then its next
  // `bits` binary digits.
  static std::uint32_t bucket(std::uint32_t v, int bits) {
    const auto width = static_cast<int>(std::bit_width(v));  // v >= 1
    const std::uint32_t digits = width - 1 >= bits ? v >> (width - 1 - bits) : v << (bits - width + 1);
    return static_cast<std::uint32_t>(width) << bits | (digits & ((std::uint32_t{1} << bits) - 1));
  }

  // The position of the first product >= need, t.size when there is none.
  static std::size_t position(const table& t, std::int64_t need) {
    if (need > static_cast<std::int64_t>(t.values[t.size - 1])) return t.size;
    if (need <= static_cast<std::int64_t>(t.values[0])) return 0;
    const auto v = static_cast<std::uint32_t>(need);
    const std::uint32_t b = bucket(v, t.bits) - t.base;
    const std::uint32_t* first = t.values + t.index[b];
    std::size_t n = t.index[b + 1] - t.index[b];
    while (n > 0) {  // the first value >= v in [first, first + n]
      const std::size_t half = n / 2;
      if (first[half] < v) {
        first += half + 1;
        n -= half + 1;
      } else {
        n = half;
      }
    }
    return static_cast<std::size_t>(first - t.values);
  }

  // The lowest value whose bucket is >= b: that of octave w and digits d is
  // 2^(w - 1) (1 + d / 2^bits), rounded up.
  static std::uint64_t lowest_in(std::uint32_t b, int bits) {
    const std::uint32_t width = b >> bits, digits = b & ((std::uint32_t{1} << bits) - 1);
    const std::uint64_t scaled = (std::uint64_t{1} << bits | digits) << (width - 1);
    return (scaled + (std::uint64_t{1} << bits) - 1) >> bits;
  }

  // The table of r primes of index 1..j, one that exists.
  const table& get(int r, int j) const {
    assert(first_depth <= r && r <= max_multiset_size && 1 <= j && j <= widest(r));
    return tables_[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)];
  }

  deep_tables();
  void build(int r, int j, table& t, std::vector<std::uint32_t>& scratch) const;

  std::array<int, max_multiset_size + 1> widest_{};
  std::array<std::array<table, max_index + 1>, max_multiset_size + 1> tables_{};
  std::unique_ptr<std::uint32_t[]> block_;
};

}  // namespace kthsmooth::detail
