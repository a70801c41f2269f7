#pragma once
// The counting walk of kthsmooth, shared by the query and the listing: the
// prime powers (q, e) of N, the sorted product tables that end a walk early,
// and the counter, which counts the candidates >= X and collects those in
// [lo, hi] (see kthsmooth.cpp for the method and its cost). Internal: not
// part of the installed interface.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "kthsmooth.hpp"
#include "primes.hpp"
#include "products.hpp"

namespace kthsmooth::detail {

// Calls visit(i, q, e) for every prime q = g[i] and exponent e with
// q^e <= n, in ascending i then e. The power is extended only while
// q^e <= n / q, so it never leaves the signed 64-bit range.
template <class Visit>
void for_each_prime_power(std::int64_t n, Visit visit) {
  for (std::int64_t i = 1; i <= primes.cn; ++i) {
    const std::int64_t q = primes.g[static_cast<std::size_t>(i)];
    if (q > n) break;
    std::int64_t power = q;
    for (std::int64_t e = 1;; ++e) {
      visit(static_cast<int>(i), q, static_cast<int>(e));
      if (power > n / q) break;
      power *= q;
    }
  }
}

// The sorted products of exactly r primes of index 1..j, for r up to
// `Depth`: the last levels of a walk become one binary search instead of a
// loop over leaves, which is where a walk that goes to the leaves spends
// most of its visits. They do not depend on N. Built by merging, since the
// products of r primes of index <= j are those without g[j] and g[j] times
// those of r - 1 primes of index <= j, two sorted runs.
//
// Depth 3, for counting: 31, 496 and 5,456 products below 127^3 for the
// largest j, 52,329 in all over every j and r (the empty product included),
// 204 KiB of read-only data built at compile time (built at run time they
// cost more than a whole query for a small K). Depth 4, for listing: 324,632
// more, 1.5 MiB built when a listing starts (about a millisecond); each list
// of products then holds more of a window, so a window meets fewer lists.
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

  constexpr std::span<const std::int32_t> of(int r, int j) const {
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

class counter {
 public:
  explicit counter(std::int64_t n) : n_(n) {
    for (int j = 0; j <= max_index; ++j) prime_[j] = prime(j);
    constexpr std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    // power_[j][r] = g[j]^r and multisets_[j][r] = C(j + r - 1, r), the
    // multisets of r primes of index 1..j; both saturate at `huge`, a value
    // only entries that are never used reach (see the top of the file).
    for (int j = 0; j <= max_index; ++j) {
      power_[j][0] = 1;
      multisets_[j][0] = 1;
      for (int r = 1; r <= max_size; ++r) {
        const std::int64_t g = prime_[j];
        power_[j][r] = power_[j][r - 1] > huge / std::max<std::int64_t>(g, 1) ? huge : power_[j][r - 1] * g;
        if (j == 0) {
          multisets_[j][r] = 0;
          continue;
        }
        // Either no g[j] at all, or one g[j] and any multiset of r - 1.
        const std::int64_t without_j = multisets_[j - 1][r], with_j = multisets_[j][r - 1];
        multisets_[j][r] = without_j > huge - with_j ? huge : without_j + with_j;
      }
    }
  }

  std::int64_t n() const { return n_; }

  // Walks from now on end in the deep tables of products.hpp, built on
  // the first call in the process: worth their building for deep ranks
  // only. Throws std::bad_alloc when they cannot be had.
  void deepen() { deep_ = &indexed_products::shared(); }
  bool deep() const { return deep_ != nullptr; }

  // The number of candidates >= x, for x >= 2.
  std::int64_t at_least(std::int64_t x) const {
    std::int64_t total = 0;
    const auto walk = [&]<bool Deep>() {
      for_each_prime_power(n_,
                           [&](int i, std::int64_t q, int e) { total += count<Deep>(e - 1, i, 1, (x - 1) / q + 1); });
    };
    if (deep_) {
      walk.template operator()<true>();
    } else {
      walk.template operator()<false>();
    }
    return total;
  }

  // Hands the candidates in [lo, hi] to sink.take(value), in no particular
  // order, and gives up, returning false, as soon as take does.
  template <class Sink, class Tables = counting_products>
  bool list(std::int64_t lo, std::int64_t hi, Sink& sink, const Tables& tables = all_products) const {
    bool fits = true;
    for_each_prime_power(n_, [&](int i, std::int64_t q, int e) {
      if (!fits) return;
      fits = deep_ ? collect<true>(tables, e - 1, i, 1, (lo - 1) / q + 1, hi / q, q, sink)
                   : collect<false>(tables, e - 1, i, 1, (lo - 1) / q + 1, hi / q, q, sink);
    });
    return fits;
  }

 private:
  // The multisets of r primes of index 1..j whose product times p is >= y.
  // Deep: whether the walk ends in the deep tables; a template parameter,
  // so that the walk without them has no test of it in its loops.
  template <bool Deep>
  std::int64_t count(int r, int j, std::int64_t p, std::int64_t y) const {
    if (p * power_[1][r] >= y) return multisets_[j][r];  // even the smallest completion
    if (r <= counting_products::depth) {                 // the products >= ceil(y / p) in the sorted table
      const auto products = products_.of(r, j);
      const std::int64_t need = (y - 1) / p + 1;
      if (need > products.back()) return 0;
      const auto first = std::lower_bound(products.begin(), products.end(), static_cast<std::int32_t>(need));
      return products.end() - first;
    }
    // The primes of index above the widest deep table one at a time, then
    // those up to it in one search of that table.
    const int widest = Deep ? deep_->widest(r) : 0;
    if (Deep && j <= widest) return deep_->at_least(r, j, (y - 1) / p + 1);
    std::int64_t total = 0;
    int t = j;
    for (; t > widest && p * power_[t][r] >= y; --t) total += count<Deep>(r - 1, t, p * prime_[t], y);
    if (Deep && t == widest && widest > 0) total += deep_->at_least(r, widest, (y - 1) / p + 1);
    return total;
  }

  // Hands q * (p * the product) to the sink for the multisets of r primes of
  // index 1..j whose product times p lies in [lo, hi]; false once the sink
  // is full.
  template <bool Deep, class Tables, class Sink>
  bool collect(const Tables& tables, int r, int j, std::int64_t p, std::int64_t lo, std::int64_t hi, std::int64_t q,
               Sink& sink) const {
    if (r == 0) return p < lo || p > hi || sink.take(q * p);
    if (Deep && r >= indexed_products::first_depth) {
      // As in count: the primes above the widest deep table one at a time.
      const int widest = deep_->widest(r);
      const std::int64_t from = (lo - 1) / p + 1, to = hi / p, qp = q * p;
      const auto take = [&](int upto) {
        for (const std::uint32_t product : deep_->between(r, upto, from, to)) {
          if (!sink.take(qp * product)) return false;
        }
        return true;
      };
      if (j <= widest) return take(j);
      int t = j;
      for (; t > widest && p * power_[t][r] >= lo; --t) {
        if (p * prime_[t] * power_[1][r - 1] <= hi && !collect<Deep>(tables, r - 1, t, p * prime_[t], lo, hi, q, sink))
          return false;
      }
      return t != widest || widest == 0 || take(widest);
    }
    if (r <= Tables::depth) {  // the products in [ceil(lo / p), hi / p]
      const auto products = tables.of(r, j);
      const std::int64_t from = (lo - 1) / p + 1, to = hi / p;
      if (from > products.back() || to < products.front()) return true;
      const auto first = std::lower_bound(products.begin(), products.end(), static_cast<std::int32_t>(from));
      const std::int64_t qp = q * p;
      for (auto it = first; it != products.end() && *it <= to; ++it) {
        if (!sink.take(qp * *it)) return false;
      }
      return true;
    }
    for (int t = j; t >= 1 && p * power_[t][r] >= lo; --t) {
      if (p * prime_[t] * power_[1][r - 1] <= hi && !collect<Deep>(tables, r - 1, t, p * prime_[t], lo, hi, q, sink))
        return false;
    }
    return true;
  }

  std::int64_t n_;
  // g[0..max_index], copied from the table: the walk's inner loops read a
  // prime beside the powers and multisets below, at an offset from the
  // counter, where the table's own address takes one instruction more a
  // step (bench/kthsmooth.sh --callgrind).
  std::int64_t prime_[max_index + 1];
  const counting_products& products_ = all_products;
  const indexed_products* deep_ = nullptr;
  std::int64_t power_[max_index + 1][max_size + 1];
  std::int64_t multisets_[max_index + 1][max_size + 1];
};

// A sink for counter::list: appends to a vector, and is full at `cap`
// values (the vector's capacity is then never exceeded).
struct capped_vector {
  std::vector<std::int64_t>& out;
  std::size_t cap = std::numeric_limits<std::size_t>::max();
  bool take(std::int64_t v) {
    if (out.size() == cap) return false;
    out.push_back(v);
    return true;
  }
};

// The k-th largest candidate of c's N, which has `total` candidates;
// 1 <= k <= total.
std::int64_t select(counter& c, std::int64_t total, std::int64_t k);

}  // namespace kthsmooth::detail
