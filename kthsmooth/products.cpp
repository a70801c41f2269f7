// Building kthsmooth's deep product tables; see products.hpp.

#include "products.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "walk.hpp"

namespace kthsmooth::detail {

indexed_products::indexed_products() {
  const auto fits = [](std::int32_t q, int r) {  // q^r < 2^32
    std::uint64_t power = 1;
    for (int k = 0; k < r && power < std::uint64_t{1} << 32; ++k) power *= static_cast<std::uint64_t>(q);
    return power < std::uint64_t{1} << 32;
  };
  for (int r = first_depth; r <= max_size; ++r) {
    int& j = widest_[static_cast<std::size_t>(r)];
    while (j < max_index && fits(prime(j + 1), r)) ++j;
  }
  // Each table is merged from the one of index j - 1 and the one of r - 1
  // primes, both built before it.
  for (int r = first_depth; r <= max_size; ++r) {
    for (int j = 1; j <= widest(r); ++j) build(r, j, tables_[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)]);
  }
}

const indexed_products& indexed_products::shared() {
  static const indexed_products tables;
  return tables;
}

void indexed_products::build(int r, int j, table& t) const {
  // The products without g[j] (index 1..j - 1) and g[j] times those of
  // r - 1 primes of index 1..j: two sorted runs, each ended by a value above
  // every product, merged without a branch on the data.
  static constexpr std::uint32_t end_of_run[] = {sentinel};
  const std::uint32_t* without = j > 1 ? get(r, j - 1).values.get() : end_of_run;
  const std::size_t without_size = j > 1 ? get(r, j - 1).size : 0;
  std::vector<std::uint32_t> shallow;
  const std::uint32_t* with = nullptr;
  std::size_t with_size = 0;
  if (r - 1 < first_depth) {
    const auto products = all_products.of(r - 1, j);
    shallow.assign(products.begin(), products.end());
    shallow.push_back(sentinel);
    with = shallow.data(), with_size = products.size();
  } else {
    const table& w = get(r - 1, j);
    with = w.values.get(), with_size = w.size;
  }
  const auto q = static_cast<std::uint64_t>(prime(j));
  t.size = without_size + with_size;
  t.values.reset(new std::uint32_t[t.size + 1]);
  std::uint32_t* const out = t.values.get();
  for (std::size_t o = 0, a = 0, b = 0; o < t.size; ++o) {
    const std::uint64_t x = without[a], y = q * with[b];
    const bool take_without = x < y;
    out[o] = static_cast<std::uint32_t>(take_without ? x : y);
    a += take_without;
    b += !take_without;
  }
  out[t.size] = sentinel;

  // About one bucket for every four products: the octaves the table spans,
  // each split into 2^bits buckets. Each bucket's first position is found
  // by walking the table up to the bucket's lowest value.
  const auto octaves = static_cast<int>(std::bit_width(out[t.size - 1]) - std::bit_width(out[0])) + 1;
  int bits = 0;
  while (bits < 16 && (std::size_t{4} << bits) * static_cast<std::size_t>(octaves) < t.size) ++bits;
  t.bits = bits;
  t.base = bucket(out[0], bits);
  const std::uint32_t last = bucket(out[t.size - 1], bits) - t.base;
  t.index.reset(new std::uint32_t[last + 2]);
  std::size_t at = 0;
  for (std::uint32_t b = 0; b <= last + 1; ++b) {
    const std::uint64_t lowest = std::min<std::uint64_t>(lowest_in(t.base + b, bits), sentinel);
    while (out[at] < lowest) ++at;  // stops at the sentinel at the latest
    t.index[b] = static_cast<std::uint32_t>(at);
  }
}

}  // namespace kthsmooth::detail
