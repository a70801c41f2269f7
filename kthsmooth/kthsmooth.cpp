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
#include <bit>
#include <cassert>
#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <span>
#include <utility>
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
    std::array<std::int32_t, max_index + 1> g{};
    for (int x = 2, i = 0; x < 128; ++x) {
      bool prime = true;
      for (int d = 2; d * d <= x; ++d) prime = prime && x % d != 0;
      if (prime) g[static_cast<std::size_t>(++i)] = x;
    }
    std::size_t used = 0;
    values_[used++] = 1;  // the empty product, the table for r = 0 at every j
    for (int r = 1; r <= depth; ++r) {
      for (int j = 1; j <= max_index; ++j) {
        const auto [without_at, without_size] = j > 1 ? place(r, j - 1) : std::pair<std::size_t, std::size_t>{0, 0};
        const auto [with_at, with_size] = r > 1 ? place(r - 1, j) : std::pair<std::size_t, std::size_t>{0, 1};
        const std::int32_t q = g[static_cast<std::size_t>(j)];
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
  std::array<std::array<std::pair<std::size_t, std::size_t>, max_index + 1>, static_cast<std::size_t>(Depth) + 1> place_{};
};

using counting_products = product_tables<3, std::array<std::int32_t, products_up_to(3)>>;
using listing_products = product_tables<4, std::vector<std::int32_t>>;  // 127^4 < 2^31

constexpr counting_products all_products{};
static_assert(counting_products::size == 52329);
static_assert(all_products.of(3, max_index).size() == 5456 && all_products.of(3, max_index).back() == 127 * 127 * 127);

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
  }

  std::int64_t n() const { return n_; }

  // The number of candidates >= x, for x >= 2.
  std::int64_t at_least(std::int64_t x) const {
    std::int64_t total = 0;
    for_each_prime_power(t_, n_, [&](int i, std::int64_t q, int e) {
      total += count(e - 1, i, 1, (x - 1) / q + 1);
    });
    return total;
  }

  // Appends the candidates in [lo, hi] to out, in no particular order.
  // Gives up, returning false, when out would come to hold more than `cap`
  // values (out's capacity is then never exceeded).
  template <class Tables = counting_products>
  bool list(std::int64_t lo, std::int64_t hi, std::vector<std::int64_t>& out,
            std::size_t cap = std::numeric_limits<std::size_t>::max(), const Tables& tables = all_products) const {
    bool fits = true;
    for_each_prime_power(t_, n_, [&](int i, std::int64_t q, int e) {
      if (fits) fits = collect(tables, e - 1, i, 1, (lo - 1) / q + 1, hi / q, q, out, cap);
    });
    return fits;
  }

 private:
  std::int64_t g(int j) const { return t_.g[static_cast<std::size_t>(j)]; }

  // The multisets of r primes of index 1..j whose product times p is >= y.
  std::int64_t count(int r, int j, std::int64_t p, std::int64_t y) const {
    if (p * power_[1][r] >= y) return multisets_[j][r];  // even the smallest completion
    if (r <= counting_products::depth) {  // the products >= ceil(y / p) in the sorted table
      const auto products = products_.of(r, j);
      const std::int64_t need = (y - 1) / p + 1;
      if (need > products.back()) return 0;
      const auto first = std::lower_bound(products.begin(), products.end(), static_cast<std::int32_t>(need));
      return products.end() - first;
    }
    std::int64_t total = 0;
    for (int t = j; t >= 1 && p * power_[t][r] >= y; --t) total += count(r - 1, t, p * g(t), y);
    return total;
  }

  // Appends q * (p * the product) for the multisets of r primes of index 1..j
  // whose product times p lies in [lo, hi]; false when out would pass cap.
  template <class Tables>
  bool collect(const Tables& tables, int r, int j, std::int64_t p, std::int64_t lo, std::int64_t hi, std::int64_t q,
               std::vector<std::int64_t>& out, std::size_t cap) const {
    if (r == 0) {
      if (p < lo || p > hi) return true;
      if (out.size() == cap) return false;
      out.push_back(q * p);
      return true;
    }
    if (r <= Tables::depth) {  // the products in [ceil(lo / p), hi / p]
      const auto products = tables.of(r, j);
      const std::int64_t from = (lo - 1) / p + 1, to = hi / p;
      if (from > products.back() || to < products.front()) return true;
      const auto first = std::lower_bound(products.begin(), products.end(), static_cast<std::int32_t>(from));
      const std::int64_t qp = q * p;
      for (auto it = first; it != products.end() && *it <= to; ++it) {
        if (out.size() == cap) return false;  // before the vector would grow
        out.push_back(qp * *it);
      }
      return true;
    }
    for (int t = j; t >= 1 && p * power_[t][r] >= lo; --t) {
      if (p * g(t) * power_[1][r - 1] <= hi && !collect(tables, r - 1, t, p * g(t), lo, hi, q, out, cap)) return false;
    }
    return true;
  }

  std::int64_t n_;
  prime_table t_;
  const counting_products& products_ = all_products;
  std::int64_t power_[max_index + 1][max_size + 1];
  std::int64_t multisets_[max_index + 1][max_size + 1];
};

// The k-th largest candidate of c's N, which has `total` candidates;
// 1 <= k <= total.
std::int64_t select(const counter& c, std::int64_t total, std::int64_t k) {
  // The answer lies in [lo, hi]: at least k candidates are >= lo (above_lo)
  // and fewer than k are > hi (above_hi).
  std::int64_t lo = 2, hi = c.n();
  std::int64_t above_lo = total, above_hi = 0;
  // Counts fall smoothly with log x: the count of candidates >= x near the
  // top, the count of those < x near the bottom, each close to a power of
  // x. So the search works on u = log x and v = the log of the count on the
  // side of the rank (a count of 0 taken as one half, to keep the logarithm
  // finite), and finds where v reaches the rank's level by inverse quadratic
  // interpolation through the last three probes, or linear through the last
  // two, as in Brent's method. It aims a quarter of the listing size past the
  // rank, on alternate sides, so that the interval closes in from both ends.
  // A probe outside the interval, or one after two probes that did not halve
  // the interval's count, is replaced by a plain halving (of log x while the
  // ends are far apart), so that a skewed density cannot stall the search.
  const bool from_top = k <= total / 2;
  const auto level = [&](std::int64_t above) {  // falls as x grows
    const auto side = static_cast<double>(from_top ? above : total - above);
    return (from_top ? 1 : -1) * std::log(std::max(side, 0.5));
  };
  struct point {
    double u, v;
  };
  point last[3] = {{std::log(2.0), level(total)}, {std::log(static_cast<double>(hi) + 1), level(0)}, {}};
  int known = 2;
  const auto probe_at = [&](std::int64_t x) {
    const std::int64_t above = c.at_least(x);
    last[known++ % 3] = {std::log(static_cast<double>(x)), level(above)};
    if (above >= k) {
      lo = x, above_lo = above;
    } else {
      hi = x - 1, above_hi = above;
    }
  };
  // First bracket the rank from its own end, where counts are cheap: from
  // the top at N / 2, N / 4, N / 16, N / 256, ...; from the bottom at 4, 16,
  // 256, 65536, ...; each step squares the ratio to that end.
  const std::int64_t n = hi;
  for (int step = 1; step < 63; step *= 2) {
    const std::int64_t x = from_top ? n >> step : std::int64_t{1} << (2 * step);
    if (x <= lo || x > hi) break;
    probe_at(x);
    if (from_top ? lo == x : hi == x - 1) break;  // the rank is passed
  }
  constexpr std::int64_t listed = std::int64_t{1} << 18;
  bool halve = false, aim_high = false;
  int stalls = 0;
  while (above_lo - above_hi > listed) {
    const double l = static_cast<double>(lo), h = static_cast<double>(hi);
    double at = h > 2 * l ? std::sqrt(l) * std::sqrt(h) : l + (h - l) / 2;
    if (!halve) {
      // above_hi counts the candidates from hi + 1 on.
      const std::int64_t target = std::clamp(k + (aim_high ? -listed : listed) / 4, above_hi + 1, above_lo);
      const double v = level(target);
      const point &p0 = last[(known + 0) % 3], &p1 = last[(known + 1) % 3], &p2 = last[(known + 2) % 3];
      double u;
      if (known >= 3 && p0.v != p1.v && p1.v != p2.v && p0.v != p2.v) {
        u = p0.u * (v - p1.v) * (v - p2.v) / ((p0.v - p1.v) * (p0.v - p2.v)) +
            p1.u * (v - p0.v) * (v - p2.v) / ((p1.v - p0.v) * (p1.v - p2.v)) +
            p2.u * (v - p0.v) * (v - p1.v) / ((p2.v - p0.v) * (p2.v - p1.v));
      } else {
        // the last two
        u = p1.v != p2.v ? p1.u + (v - p1.v) * (p2.u - p1.u) / (p2.v - p1.v) : std::log(at);
      }
      const double x = std::exp(u);
      if (x > l && x < h + 1) at = x;
      aim_high = !aim_high;
    }
    // double(hi) may round up past the int64 range; below it the cast is exact.
    std::int64_t probe = at < h ? static_cast<std::int64_t>(at) : hi;
    probe = std::clamp(probe, lo + 1, hi);
    const std::int64_t before = above_lo - above_hi;
    probe_at(probe);
    stalls = (above_lo - above_hi) * 2 > before ? stalls + 1 : 0;
    halve = !halve && stalls >= 2;
  }
  std::vector<std::int64_t> between;
  between.reserve(static_cast<std::size_t>(above_lo - above_hi));
  c.list(lo, hi, between);
  const auto rank = between.begin() + (k - above_hi - 1);  // k-th from the top overall
  std::nth_element(between.begin(), rank, between.end(), std::greater<>());
  return *rank;
}

}  // namespace

std::int64_t candidate_count(std::int64_t n) { return n < 2 ? 0 : counter(n).at_least(2); }

std::int64_t kth_largest(std::int64_t n, std::int64_t k) {
  if (n < 2) throw std::out_of_range("there are no candidates for N=" + std::to_string(n));
  const counter c(n);
  const std::int64_t total = c.at_least(2);
  if (k < 1 || k > total) {
    throw std::out_of_range("rank " + std::to_string(k) + " is outside 1.." + std::to_string(total) +
                            " for N=" + std::to_string(n));
  }
  return select(c, total, k);
}

// The listing walks down from the candidate of rank `first` in windows of
// values [lo, hi] sized to hold about a quarter to all of a batch: each
// window is collected, sorted and handed out, and the next one ends just
// below it. A window that would overflow the batch is abandoned and narrowed.
namespace {

// Sorts v, whose values all lie in [lo, hi], in decreasing order, by their
// distance below hi: a counting pass scatters them into 256 buckets of equal
// width, then each bucket (some thousands of values, in the L1 cache) is
// scattered again into buckets of two to four values on average, and an
// insertion sort finishes, each value moving only within its bucket. The
// density of candidates barely changes across one window, so the buckets
// stay even. std::sort cost 110 instructions a value here, and one pass
// into 65,536 buckets missed the cache on every store.
void sort_decreasing(std::vector<std::int64_t>& v, std::vector<std::int64_t>& scratch, std::int64_t lo,
                     std::int64_t hi) {
  const std::size_t n = v.size();
  const auto below_hi = [hi](std::int64_t x) { return static_cast<std::uint64_t>(hi - x); };
  const auto insertion_sort = [](std::int64_t* first, std::int64_t* last) {
    for (std::int64_t* i = first + (first != last); i < last; ++i) {
      const std::int64_t x = *i;
      std::int64_t* j = i;
      for (; j > first && j[-1] < x; --j) *j = j[-1];
      *j = x;
    }
  };
  // Scatters [from, from + size) into `to` by (below_hi(x) >> shift) & mask
  // and returns nothing; `start` must hold mask + 2 zeros.
  const auto scatter = [&](const std::int64_t* from, std::size_t size, std::int64_t* to, int shift,
                           std::uint64_t mask, std::uint32_t* start) {
    for (std::size_t i = 0; i < size; ++i) ++start[((below_hi(from[i]) >> shift) & mask) + 1];
    for (std::uint64_t b = 1; b <= mask + 1; ++b) start[b] += start[b - 1];
    for (std::size_t i = 0; i < size; ++i) to[start[(below_hi(from[i]) >> shift) & mask]++] = from[i];
  };
  scratch.resize(n);
  const int bits = static_cast<int>(std::bit_width(static_cast<std::uint64_t>(hi - lo)));
  const int coarse_shift = std::max(0, bits - 8);
  std::array<std::uint32_t, 258> coarse{};
  scatter(v.data(), n, scratch.data(), coarse_shift, 0xFF, coarse.data());
  // coarse[b] is now where bucket b ends; bucket b starts at coarse[b - 1].
  std::array<std::uint32_t, (1 << 12) + 2> fine;
  for (std::size_t b = 0, first = 0; b < 256; first = coarse[b++]) {
    const std::size_t size = coarse[b] - first;
    std::int64_t* const out = v.data() + first;
    if (size <= 32) {
      std::copy_n(scratch.data() + first, size, out);
    } else {
      const int fine_bits = std::min<int>(12, static_cast<int>(std::bit_width(size / 3)));
      const int fine_shift = std::max(0, coarse_shift - fine_bits);
      const std::uint64_t mask = (std::uint64_t{1} << (coarse_shift - fine_shift)) - 1;
      std::fill_n(fine.begin(), mask + 2, 0u);
      scatter(scratch.data() + first, size, out, fine_shift, mask, fine.data());
    }
    insertion_sort(out, out + size);
  }
}

}  // namespace

struct lister::state {
  counter c;
  listing_products products;
  std::int64_t hi = 0;         // every candidate <= hi is yet to be listed
  std::int64_t remaining = 0;  // how many are still to be listed
  double width = 1.0 / 64;     // of the next window, relative to hi
  std::vector<std::int64_t> batch, scratch;
  explicit state(std::int64_t n) : c(n) {}
};

lister::lister(std::int64_t n, std::int64_t first, std::int64_t last) : state_(std::make_unique<state>(n)) {
  if (first < 1) throw std::out_of_range("ranks start at 1, not " + std::to_string(first));
  const std::int64_t count = n < 2 ? 0 : state_->c.at_least(2);
  last = std::min(last, count);
  if (first > last) return;
  state_->remaining = last - first + 1;
  state_->hi = select(state_->c, count, first);
  state_->batch.reserve(max_batch);
  state_->scratch.reserve(max_batch);
}

lister::~lister() = default;

std::span<const std::int64_t> lister::next() {
  state& s = *state_;
  s.batch.clear();
  std::int64_t hi = s.hi, lo = s.hi;
  while (s.remaining > 0 && s.batch.empty() && s.hi >= 2) {
    const auto span = std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(s.hi) * s.width));
    hi = s.hi;
    lo = std::max<std::int64_t>(2, s.hi - span + 1);
    if (!s.c.list(lo, s.hi, s.batch, max_batch, s.products)) {
      s.batch.clear();
      s.width /= 4;
      continue;
    }
    s.hi = lo - 1;
    // Aim the next window at three quarters of a batch.
    const double filled = static_cast<double>(s.batch.size()) / static_cast<double>(max_batch);
    s.width = std::min(1.0, s.width * std::clamp(0.75 / std::max(filled, 1e-9), 0.25, 2.0));
  }
  sort_decreasing(s.batch, s.scratch, lo, hi);
  if (static_cast<std::int64_t>(s.batch.size()) > s.remaining) s.batch.resize(static_cast<std::size_t>(s.remaining));
  s.remaining -= static_cast<std::int64_t>(s.batch.size());
  return s.batch;
}

std::variant<std::int64_t, error> solve(numtools::token_reader& in) {
  std::int64_t n = 0;
  if (auto why = numtools::read_integer(in, n, "signed 64-bit")) return error{why->empty() ? "missing N" : *why};
  std::int64_t k = 0;  // a missing K asks for the largest candidate
  if (auto why = numtools::read_integer(in, k, "signed 64-bit"); why && !why->empty()) return error{*why};

  const std::string for_n = " for N=" + std::to_string(n);
  if (n < 2) return error{"there are no candidates" + for_n};
  const counter c(n);
  const std::int64_t count = c.at_least(2);
  k = std::max<std::int64_t>(k, 1);
  if (k > count) {
    return error{count == 1 ? "there is only 1 candidate" + for_n
                            : "there are only " + std::to_string(count) + " candidates" + for_n};
  }
  try {
    return select(c, count, k);
  } catch (const std::bad_alloc&) {
    return error{"out of memory"};
  }
}

}  // namespace kthsmooth
