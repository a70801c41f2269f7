// kthsmooth: the K-th largest integer M >= 2 whose largest prime factor q is
// below 128 and satisfies q^Omega(M) <= N.
//
// A candidate with largest prime q = g[i] and Omega = e is q * R, R a
// multiset of e - 1 primes of index 1..i, for every (i, e) with q^e <= N. So
// the number of candidates >= X is a sum over those (i, e) of the multisets
// whose product reaches ceil(X / q), and the answer is the largest X at which
// that count is still at least K. The count needs no enumeration: a depth-
// first walk over the primes of R in non-increasing order adds a whole
// subtree from a table of multiset counts as soon as even its smallest
// completion reaches the bound, and stops a prime loop as soon as even its
// largest completion misses it. It visits only the prefixes on the boundary.
// A search narrows X to an interval holding at most 2^16 candidates, which
// are then listed and the right one selected.
//
// The walk that takes candidates off a heap one by one in decreasing order
// does work and memory proportional to K; this needs neither, so no frontier
// is kept at all.
//
// Cost: O(log N) counting walks (about 15 at N = 10^18, K = 10^8: halving
// from the top, then interpolation), each over the prefixes on the boundary
// of its count (at most 10 million at N = 10^18, 2 million near K = 10^7),
// and one listing of at most 2^16 candidates. Measured at N = 10^18: 0.12 s
// for K = 10^7 and 0.85 s for K = 10^8, under 3 MB of memory whatever K. No
// product formed exceeds N: each is that of at most e - 1 primes <= q, so at
// most q^(e - 1) <= N / q.
// Status: checked against direct factorisation for every N <= 2000 and a
// spread of K, against the plain heap walk on many (N, K) up to
// N = 2^63 - 1 and K = 2 * 10^5, against a lazy heap walk at K = 10^8 and
// 3 * 10^8, and on hand-worked cases.

#include "kthsmooth.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <vector>

#include "cli.hpp"

namespace kthsmooth {

bool ch(std::int64_t x) {
  const double root = std::sqrt(static_cast<double>(x));
  for (std::int32_t i = 2; static_cast<double>(i) <= root; ++i) {
    if (x % i == 0) return false;
  }
  return true;
}

prime_table fill() {
  prime_table t;
  for (std::int64_t j = 2; j <= 128; ++j) {
    if (ch(j)) t.g[static_cast<std::size_t>(++t.cn)] = j;
  }
  return t;
}

namespace {

// Calls visit(i, q, e) for every table prime q = g[i] and exponent e with
// q^e <= n, in ascending i then e. The power is extended only while
// q^e <= n / q, so it never leaves the signed 64-bit range.
template <class Visit>
void for_each_prime_power(const prime_table& t, std::int64_t n, Visit visit) {
  for (std::int64_t i = 1; i <= t.cn; ++i) {
    const std::int64_t q = t.g[static_cast<std::size_t>(i)];
    if (q > n) break;
    std::int64_t power = q;
    for (std::int64_t e = 1;; ++e) {
      visit(static_cast<int>(i), q, static_cast<int>(e));
      if (power > n / q) break;
      power *= q;
    }
  }
}

constexpr int max_index = 31;  // primes below 128
constexpr int max_size = 63;   // at most 62 primes below 2^63 in R

class counter {
 public:
  explicit counter(std::int64_t n) : n_(n), t_(fill()) {
    constexpr std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    // power_[j][r] = g[j]^r and multisets_[j][r] = C(j + r - 1, r), the
    // multisets of r primes of index 1..j; both saturate at `huge`, a value
    // only entries that are never used reach (see the top of the file).
    for (int j = 0; j <= max_index; ++j) {
      power_[j][0] = 1;
      multisets_[j][0] = 1;
      for (int r = 1; r <= max_size; ++r) {
        const std::int64_t g = t_.g[static_cast<std::size_t>(j)];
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
    for (int x = 0, below = 0; x <= 128; ++x) {
      primes_below_[static_cast<std::size_t>(x)] = below;  // table primes < x
      if (below < max_index && t_.g[static_cast<std::size_t>(below + 1)] == x) ++below;
    }
  }

  // The number of candidates >= x, for x >= 2.
  std::int64_t at_least(std::int64_t x) const {
    std::int64_t total = 0;
    for_each_prime_power(t_, n_, [&](int i, std::int64_t q, int e) {
      total += count(e - 1, i, 1, (x - 1) / q + 1);
    });
    return total;
  }

  // Appends the candidates in [lo, hi] to out, in no particular order.
  void list(std::int64_t lo, std::int64_t hi, std::vector<std::int64_t>& out) const {
    for_each_prime_power(t_, n_, [&](int i, std::int64_t q, int e) {
      collect(e - 1, i, 1, (lo - 1) / q + 1, hi / q, q, out);
    });
  }

 private:
  std::int64_t g(int j) const { return t_.g[static_cast<std::size_t>(j)]; }

  // The multisets of r primes of index 1..j whose product times p is >= y.
  std::int64_t count(int r, int j, std::int64_t p, std::int64_t y) const {
    if (p * power_[1][r] >= y) return multisets_[j][r];  // even the smallest completion
    if (r == 1) {  // the primes g[t] >= ceil(y / p) with t <= j
      const std::int64_t need = (y - 1) / p + 1;
      return need > 128 ? 0 : std::max(0, j - primes_below_[static_cast<std::size_t>(need)]);
    }
    std::int64_t total = 0;
    for (int t = j; t >= 1 && p * power_[t][r] >= y; --t) total += count(r - 1, t, p * g(t), y);
    return total;
  }

  // Appends q * (p * the product) for the multisets of r primes of index 1..j
  // whose product times p lies in [lo, hi].
  void collect(int r, int j, std::int64_t p, std::int64_t lo, std::int64_t hi, std::int64_t q,
               std::vector<std::int64_t>& out) const {
    if (r == 0) {
      if (p >= lo && p <= hi) out.push_back(q * p);
      return;
    }
    for (int t = j; t >= 1 && p * power_[t][r] >= lo; --t) {
      if (p * g(t) * power_[1][r - 1] <= hi) collect(r - 1, t, p * g(t), lo, hi, q, out);
    }
  }

  std::int64_t n_;
  prime_table t_;
  std::int64_t power_[max_index + 1][max_size + 1];
  std::int64_t multisets_[max_index + 1][max_size + 1];
  std::array<int, 129> primes_below_{};
};

}  // namespace

std::int64_t candidate_count(std::int64_t n) { return n < 2 ? 0 : counter(n).at_least(2); }

std::int64_t kth_largest(std::int64_t n, std::int64_t k) {
  const counter c(n);
  // The answer lies in [lo, hi]: at least k candidates are >= lo (above_lo)
  // and fewer than k are > hi (above_hi).
  std::int64_t lo = 2, hi = n;
  std::int64_t above_lo = c.at_least(2), above_hi = 0;
  assert(1 <= k && k <= above_lo);
  // Come down from the top, halving, so that no count taken is much larger
  // than the one needed.
  for (std::int64_t x = n / 2; x > lo; x /= 2) {
    const std::int64_t above = c.at_least(x);
    if (above >= k) {
      lo = x, above_lo = above;
      break;
    }
    hi = x - 1, above_hi = above;
  }
  // Then interpolate linearly, aiming a quarter of the listing size past the
  // rank on alternate sides so that the interval closes in from both ends;
  // a probe that did not halve the interval's count is followed by a plain
  // halving, so that a skewed density cannot stall the search.
  constexpr std::int64_t listed = std::int64_t{1} << 16;
  bool halve = false, aim_high = false;
  while (above_lo - above_hi > listed) {
    std::int64_t probe = lo + (hi - lo) / 2;
    if (!halve) {
      const std::int64_t target = std::clamp(k + (aim_high ? -listed : listed) / 4, above_hi + 1, above_lo);
      const double from_top = static_cast<double>(target - above_hi) / static_cast<double>(above_lo - above_hi);
      const double mid = static_cast<double>(hi) - from_top * static_cast<double>(hi - lo);
      // double(hi) may round up past the int64 range; below it the cast is exact.
      probe = mid < static_cast<double>(hi) ? static_cast<std::int64_t>(mid) : hi;
      aim_high = !aim_high;
    }
    probe = std::clamp(probe, lo + 1, hi);
    const std::int64_t before = above_lo - above_hi;
    const std::int64_t above = c.at_least(probe);
    if (above >= k) {
      lo = probe, above_lo = above;
    } else {
      hi = probe - 1, above_hi = above;
    }
    halve = !halve && (above_lo - above_hi) * 2 > before;
  }
  std::vector<std::int64_t> between;
  between.reserve(static_cast<std::size_t>(above_lo - above_hi));
  c.list(lo, hi, between);
  const auto rank = between.begin() + (k - above_hi - 1);  // k-th from the top overall
  std::nth_element(between.begin(), rank, between.end(), std::greater<>());
  return *rank;
}

std::variant<std::int64_t, error> solve(numtools::token_reader& in) {
  std::int64_t n = 0;
  if (auto why = numtools::read_integer(in, n, "signed 64-bit")) return error{why->empty() ? "missing N" : *why};
  std::int64_t k = 0;  // a missing K asks for the largest candidate
  if (auto why = numtools::read_integer(in, k, "signed 64-bit"); why && !why->empty()) return error{*why};

  const std::int64_t count = candidate_count(n);
  const std::string for_n = " for N=" + std::to_string(n);
  if (count == 0) return error{"there are no candidates" + for_n};
  k = std::max<std::int64_t>(k, 1);
  if (k > count) {
    return error{count == 1 ? "there is only 1 candidate" + for_n
                            : "there are only " + std::to_string(count) + " candidates" + for_n};
  }
  try {
    return kth_largest(n, k);
  } catch (const std::bad_alloc&) {
    return error{"out of memory"};
  }
}

}  // namespace kthsmooth
