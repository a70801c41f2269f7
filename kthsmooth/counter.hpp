#pragma once
// kthsmooth's counting walk, shared by the query and the listing: the
// number of candidates of N that are >= x, and the candidates in [lo, hi]
// handed to a sink. Internal: not part of the installed interface.
//
// A candidate with largest prime q = g[i] and Omega = e is q * R, R a
// multiset of e - 1 primes of index 1..i, for every (i, e) with q^e <= N.
// So the count >= x is a sum over those (i, e) of the multisets whose
// product reaches ceil(x / q). A depth-first walk over the primes of R in
// non-increasing order adds a whole subtree from a table of multiset counts
// as soon as even its smallest completion reaches the bound, stops a prime
// loop as soon as even its largest completion misses it, and ends three
// levels above the leaves in a binary search of product_tables.hpp, or,
// once the counter is deepened, up to 31 levels above in deep_tables.hpp.
// It visits only the prefixes on the boundary. No product formed exceeds N:
// each is that of at most e - 1 primes <= q, so at most q^(e - 1) <= N / q.
//
// Cost: a walk over the prefixes on the boundary of its count, up to about
// 6e7 instructions at x in the middle of the largest N (kthsmooth --rank
// 2^63-1 3e9), and about a hundredth of those visits once deepened.
// Memory: 33 KB a counter (its powers and multiset counts), and the shared
// tables.
// Status: counts against direct factorisation for every x around every
// N <= 300 and through the query for a spread of ranks of every N <= 2000;
// collections through the listing of every N <= 2000; deepened against
// not, in counts and collections, up to N = 2^63 - 1 (kthsmooth_test).

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "deep_tables.hpp"
#include "primes.hpp"
#include "product_tables.hpp"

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
      for (int r = 1; r <= max_multiset_size; ++r) {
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

  // Walks from now on end in the deep tables of deep_tables.hpp, built on
  // the first call in the process: worth their building for deep ranks
  // only. Throws std::bad_alloc when they cannot be had.
  void deepen() { deep_ = &deep_tables::shared(); }
  bool deep() const { return deep_ != nullptr; }

  // The number of candidates >= x, for x >= 2.
  std::int64_t at_least(std::int64_t x) const {
    assert(x >= 2);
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
  // The multisets of r primes of index 1..j whose product times p is >= y,
  // for 0 <= r <= max_multiset_size, 1 <= j <= max_index, p >= 1 and y >= 1.
  // Deep: whether the walk ends in the deep tables; a template parameter,
  // so that the walk without them has no test of it in its loops.
  template <bool Deep>
  std::int64_t count(int r, int j, std::int64_t p, std::int64_t y) const {
    assert(0 <= r && r <= max_multiset_size && 1 <= j && j <= max_index && p >= 1 && y >= 1);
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
    int i = j;
    for (; i > widest && p * power_[i][r] >= y; --i) total += count<Deep>(r - 1, i, p * prime_[i], y);
    if (Deep && i == widest && widest > 0) total += deep_->at_least(r, widest, (y - 1) / p + 1);
    return total;
  }

  // Hands q * (p * the product) to the sink for the multisets of r primes of
  // index 1..j whose product times p lies in [lo, hi]; false once the sink
  // is full; the ranges of r, j and p are count's.
  template <bool Deep, class Tables, class Sink>
  bool collect(const Tables& tables, int r, int j, std::int64_t p, std::int64_t lo, std::int64_t hi, std::int64_t q,
               Sink& sink) const {
    assert(0 <= r && r <= max_multiset_size && 1 <= j && j <= max_index && p >= 1);
    if (r == 0) return p < lo || p > hi || sink.take(q * p);
    if (Deep && r >= deep_tables::first_depth) {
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
      int i = j;
      for (; i > widest && p * power_[i][r] >= lo; --i) {
        if (p * prime_[i] * power_[1][r - 1] <= hi && !collect<Deep>(tables, r - 1, i, p * prime_[i], lo, hi, q, sink))
          return false;
      }
      return i != widest || widest == 0 || take(widest);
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
    for (int i = j; i >= 1 && p * power_[i][r] >= lo; --i) {
      if (p * prime_[i] * power_[1][r - 1] <= hi && !collect<Deep>(tables, r - 1, i, p * prime_[i], lo, hi, q, sink))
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
  const deep_tables* deep_ = nullptr;
  std::int64_t power_[max_index + 1][max_multiset_size + 1];
  std::int64_t multisets_[max_index + 1][max_multiset_size + 1];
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

}  // namespace kthsmooth::detail
