#pragma once
// The compile-time product tables of kthsmooth's counting walk: for every r
// up to a depth and every j, the sorted products of exactly r primes of
// index 1..j. Internal: not part of the installed interface.
//
// A walk ends r levels above the leaves in one binary search of such a
// table instead of a loop over leaves, which is where a walk that goes to
// the leaves spends most of its visits. They do not depend on N. Each is
// merged from two sorted runs: the products of r primes of index <= j are
// those without g[j] and g[j] times those of r - 1 primes of index <= j.
//
// Cost: depth 3, for counting: 31, 496 and 5,456 products below 127^3 for
// the largest j, 52,329 in all over every j and r (the empty product
// included), 204 KiB of read-only data built at compile time (built at run
// time they would cost more than a whole query for a small K). Depth 4, for
// listing: 324,632 more, 1.5 MiB built when a listing starts (about a
// millisecond); each table then holds more of a window, so a window meets
// fewer tables.
// Status: their sizes and largest product asserted at compile time; every
// table of both depths against the products of its multisets enumerated
// one by one (kthsmooth_test).

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "primes.hpp"

namespace kthsmooth::detail {

constexpr std::size_t multisets_of(int r, int j) {  // C(j + r - 1, r)
  std::size_t c = 1;
  for (int i = 1; i <= r; ++i) c = c * static_cast<std::size_t>(j + i - 1) / static_cast<std::size_t>(i);
  return c;
}
constexpr std::size_t products_up_to(int depth) {
  std::size_t total = 1;
  for (int r = 1; r <= depth; ++r) {
    for (int j = 1; j <= max_index; ++j) total += multisets_of(r, j);
  }
  return total;
}

template <int Depth, class Storage>
class product_tables {
 public:
  static constexpr int depth = Depth;
  static constexpr std::size_t size = products_up_to(Depth);

  // The products of r primes of index 1..j, for 0 <= r <= depth and
  // 0 <= j <= max_index (j = 0 has only the empty product).
  constexpr std::span<const std::int32_t> of(int r, int j) const {
    assert(0 <= r && r <= depth && 0 <= j && j <= max_index);
    const auto [at, count] = place_[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)];
    return {values_.data() + at, count};
  }

  constexpr product_tables() {
    if constexpr (requires { values_.resize(size); }) values_.resize(size);
    std::size_t used = 0;
    values_[used++] = 1;  // the empty product, the table for r = 0 at every j
    for (int j = 0; j <= max_index; ++j) place(0, j) = {0, 1};
    for (int r = 1; r <= depth; ++r) {
      for (int j = 1; j <= max_index; ++j) {
        const auto [without_at, without_size] = j > 1 ? place(r, j - 1) : std::pair<std::size_t, std::size_t>{0, 0};
        const auto [with_at, with_size] = r > 1 ? place(r - 1, j) : std::pair<std::size_t, std::size_t>{0, 1};
        const auto q = static_cast<std::int32_t>(prime(j));
        const std::size_t at = used;
        for (std::size_t a = 0, b = 0; a < without_size || b < with_size;) {
          const std::int32_t with = b < with_size ? q * values_[with_at + b] : 0;
          if (b == with_size || (a < without_size && values_[without_at + a] < with)) {
            values_[used++] = values_[without_at + a++];
          } else {
            values_[used++] = with;
            ++b;
          }
        }
        place(r, j) = {at, used - at};
      }
    }
  }

 private:
  constexpr std::pair<std::size_t, std::size_t>& place(int r, int j) {
    return place_[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)];
  }

  Storage values_{};
  std::array<std::array<std::pair<std::size_t, std::size_t>, max_index + 1>, static_cast<std::size_t>(Depth) + 1>
      place_{};
};

using counting_products = product_tables<3, std::array<std::int32_t, products_up_to(3)>>;
using listing_products = product_tables<4, std::vector<std::int32_t>>;  // 127^4 < 2^31

inline constexpr counting_products all_products{};
static_assert(counting_products::size == 52329);
static_assert(all_products.of(0, max_index).size() == 1 && all_products.of(3, max_index).size() == 5456 &&
              all_products.of(3, max_index).back() == 127 * 127 * 127);

}  // namespace kthsmooth::detail
