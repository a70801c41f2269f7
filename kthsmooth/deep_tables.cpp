// Building kthsmooth's deep product tables; see deep_tables.hpp.

#include "deep_tables.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "product_tables.hpp"

namespace kthsmooth::detail {

deep_tables::deep_tables() {
  const auto fits = [](std::int32_t q, int r) {  // q^r < 2^32
    std::uint64_t power = 1;
    for (int k = 0; k < r && power < std::uint64_t{1} << 32; ++k) power *= static_cast<std::uint64_t>(q);
    return power < std::uint64_t{1} << 32;
  };
  for (int r = first_depth; r <= max_multiset_size; ++r) {
    int& j = widest_[static_cast<std::size_t>(r)];
    while (j < max_index && fits(static_cast<std::int32_t>(prime(j + 1)), r)) ++j;
  }
  // Each table's place in the block: its products number C(j + r - 1, r),
  // the multisets of r of j primes, from 2^r to g[j]^r, and its buckets
  // follow from those.
  std::array<std::array<std::size_t, max_index + 1>, max_multiset_size + 1> multisets{};
  std::size_t words = 0;
  for (int r = 0; r <= max_multiset_size; ++r) {
    for (int j = 1; j <= max_index; ++j) {
      auto& m = multisets[static_cast<std::size_t>(r)];
      m[static_cast<std::size_t>(j)] =
          r == 0 ? 1
                 : m[static_cast<std::size_t>(j - 1)] +
                       multisets[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(j)];
      if (r < first_depth || j > widest(r)) continue;
      table& t = tables_[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)];
      t.size = m[static_cast<std::size_t>(j)];
      const std::uint32_t smallest = std::uint32_t{1} << r;
      std::uint32_t largest = 1;
      for (int k = 0; k < r; ++k) largest *= static_cast<std::uint32_t>(prime(j));
      // About one bucket for every four products: the octaves the table
      // spans, each split into 2^bits buckets.
      const auto octaves = static_cast<int>(std::bit_width(largest) - std::bit_width(smallest)) + 1;
      while (t.bits < 16 && (std::size_t{4} << t.bits) * static_cast<std::size_t>(octaves) < t.size) ++t.bits;
      t.base = bucket(smallest, t.bits);
      t.last = bucket(largest, t.bits) - t.base;
      words += t.size + 1 + t.last + 2;
    }
  }
  block_.reset(new std::uint32_t[words]);
  std::uint32_t* at = block_.get();
  // Each table is merged from the one of index j - 1 and the one of r - 1
  // primes, both built before it.
  std::vector<std::uint32_t> scratch;
  scratch.reserve(all_products.of(first_depth - 1, max_index).size() + 1);
  for (int r = first_depth; r <= max_multiset_size; ++r) {
    for (int j = 1; j <= widest(r); ++j) {
      table& t = tables_[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)];
      t.values = at, at += t.size + 1;
      t.index = at, at += t.last + 2;
      build(r, j, t, scratch);
    }
  }
}

const deep_tables& deep_tables::shared() {
  static const deep_tables tables;
  return tables;
}

void deep_tables::build(int r, int j, table& t, std::vector<std::uint32_t>& scratch) const {
  // The products without g[j] (index 1..j - 1) and g[j] times those of
  // r - 1 primes of index 1..j: two sorted runs, each ended by a value above
  // every product, merged without a branch on the data.
  static constexpr std::uint32_t end_of_run[] = {sentinel};
  const std::uint32_t* without = j > 1 ? get(r, j - 1).values : end_of_run;
  const std::uint32_t* with = nullptr;
  if (r - 1 < first_depth) {
    const auto products = all_products.of(r - 1, j);
    scratch.assign(products.begin(), products.end());
    scratch.push_back(sentinel);
    with = scratch.data();
  } else {
    with = get(r - 1, j).values;
  }
  const auto q = static_cast<std::uint64_t>(prime(j));
  std::uint32_t* const out = t.values;
  for (std::size_t o = 0, a = 0, b = 0; o < t.size; ++o) {
    const std::uint64_t x = without[a], y = q * with[b];
    const bool take_without = x < y;
    out[o] = static_cast<std::uint32_t>(take_without ? x : y);
    a += take_without;
    b += !take_without;
  }
  out[t.size] = sentinel;
  // Each bucket's first position, found by walking the table up to the
  // bucket's lowest value.
  std::size_t at = 0;
  for (std::uint32_t b = 0; b <= t.last + 1; ++b) {
    const std::uint64_t lowest = std::min<std::uint64_t>(lowest_in(t.base + b, t.bits), sentinel);
    while (out[at] < lowest) ++at;  // stops at the sentinel at the latest
    t.index[b] = static_cast<std::uint32_t>(at);
  }
}

}  // namespace kthsmooth::detail
