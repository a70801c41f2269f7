// kthsmooth: the K-th largest integer M >= 2 whose largest prime factor q is
// below 128 and satisfies q^Omega(M) <= N; their number; and their listing.
//
// A candidate with largest prime q = g[i] and Omega = e is q * R, R a
// multiset of e - 1 primes of index 1..i, for every (i, e) with q^e <= N. So
// the number of candidates >= X is a sum over those (i, e) of the multisets
// whose product reaches ceil(X / q), and the answer is the largest X at which
// that count is still at least K. The count needs no enumeration: a depth-
// first walk over the primes of R in non-increasing order adds a whole
// subtree from a table of multiset counts as soon as even its smallest
// completion reaches the bound, stops a prime loop as soon as even its
// largest completion misses it, and ends three levels above the leaves in a
// binary search of a sorted table of products; for a deep rank it ends
// instead in products.hpp's deeper tables, up to 63 levels above, which a
// deep walk needs about a hundredth of the visits. It visits only the
// prefixes on the boundary. A search (an expanding bracket from the rank's
// own end, then inverse quadratic interpolation of log count against log X)
// narrows X to an interval holding at most 2^16 to 2^18 candidates, which
// are then listed and the right one selected. A listing walks down in
// windows of values, each collected, bucket-sorted and handed out.
//
// The walk that takes candidates off a heap one by one in decreasing order
// does work and memory proportional to K; this needs neither, so no frontier
// is kept at all.
//
// Cost: about 6 to 17 counting walks a query, each over the prefixes on the
// boundary of its count, and one listing of at most 2^18 candidates. By
// callgrind: at most 5.5e7 instructions at the deepest queries found before
// the deep tables (N near 2^63 with K near 2.5 * 10^8, which took 1.9e9
// without them), at most 5.5e7 over 500 random deep queries, and 2e6 to
// 5e7 below K = 10^7. Memory: about 2 MB for a query (the listed interval),
// 3.2 MB more once for the process at a deep rank (the deep tables), and
// about 8 MB for a listing (its 4 MiB pool and the deep tables), whatever
// N and K; see docs/benchmarks.md for the programs' peaks. No product
// formed exceeds N: each is that of at most e - 1 primes <= q, so at most
// q^(e - 1) <= N / q.
// Status: checked against direct factorisation for every N <= 2000 (every
// count, a spread of K, every listing), against the plain heap walk on many
// (N, K) up to N = 2^63 - 1 and K = 2 * 10^5, against a lazy heap walk and
// an earlier search at K up to 3 * 10^8, listings deep at N = 10^18 against
// the query, and on hand-worked cases.

#include "kthsmooth.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "reading.hpp"
#include "walk.hpp"

namespace kthsmooth {

namespace detail {

std::int64_t select(counter& c, std::int64_t total, std::int64_t k) {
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
  const std::int64_t side_rank = from_top ? k : total - k + 1;
  // Building the deep tables costs about as much as the walks they save at
  // a rank of 2^21 from the top (1.7e7 instructions by callgrind, at N from
  // 10^15 to 2^63 - 1); deeper, they make each walk about a hundred times
  // cheaper. From the bottom of an N with 2^24 candidates or more the walks
  // cost more sooner: at N = 6090095609532825779 the 1,897,848th from the
  // bottom took 1.76e8 instructions without them and 3.0e7 with, and they
  // pay from 2^18 on (at N = 10^12 and 10^13, with a few million
  // candidates, not even at 5 * 10^5).
  const bool deep_bottom = !from_top && total >= std::int64_t{1} << 24 && side_rank >= std::int64_t{1} << 18;
  if (side_rank >= std::int64_t{1} << 21 || deep_bottom) c.deepen();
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
  // From the bottom the steps stop at 2^32: the next, 2^64, is past every N.
  const std::int64_t n = hi;
  for (int step = 1; step < 63 && (from_top || 2 * step < 63); step *= 2) {
    const std::int64_t x = from_top ? n >> step : std::int64_t{1} << (2 * step);
    if (x <= lo || x > hi) break;
    probe_at(x);
    if (from_top ? lo == x : hi == x - 1) break;  // the rank is passed
  }
  // The interval is listed once it holds at most `listed` candidates. Counts
  // near a shallow rank are cheap and a long listing is not, so shallow ranks
  // list 2^16, deep ones (where each count costs more) up to 2^18.
  const std::int64_t listed = std::clamp<std::int64_t>(side_rank / 16, std::int64_t{1} << 16, std::int64_t{1} << 18);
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
  capped_vector sink{between};
  c.list(lo, hi, sink);
  const auto rank = between.begin() + (k - above_hi - 1);  // k-th from the top overall
  std::nth_element(between.begin(), rank, between.end(), std::greater<>());
  return *rank;
}

}  // namespace detail

using detail::counter;
using detail::select;

std::int64_t candidate_count(std::int64_t n) { return n < 2 ? 0 : counter(n).at_least(2); }

std::int64_t count_at_least(std::int64_t n, std::int64_t x) {
  if (n < 2 || x > n) return 0;
  return counter(n).at_least(std::max<std::int64_t>(x, 2));
}

std::int64_t kth_largest(std::int64_t n, std::int64_t k) {
  if (n < 2) throw std::out_of_range(numtools::too_few_candidates(n, 0));
  counter c(n);
  const std::int64_t total = c.at_least(2);
  if (k < 1 || k > total) {
    throw std::out_of_range("rank " + std::to_string(k) + " is outside 1.." + std::to_string(total) +
                            " for N=" + std::to_string(n));
  }
  return select(c, total, k);
}

std::variant<std::int64_t, error> solve(numtools::token_reader& in) {
  std::int64_t n = 0;
  if (auto why = numtools::read_integer(in, n, "signed 64-bit")) {
    if (why->message.empty()) why->message = "missing N";
    return std::move(*why);
  }
  std::int64_t k = 0;  // a missing K asks for the largest candidate
  if (auto why = numtools::read_integer(in, k, "signed 64-bit"); why && !why->message.empty()) return std::move(*why);
  return query(n, k);
}

std::variant<std::int64_t, error> query(std::int64_t n, std::int64_t k) {
  if (n < 2) return error{numtools::too_few_candidates(n, 0)};
  counter c(n);
  const std::int64_t count = c.at_least(2);
  k = std::max<std::int64_t>(k, 1);
  if (k > count) return error{numtools::too_few_candidates(n, count)};
  try {
    return select(c, count, k);
  } catch (const std::bad_alloc&) {
    return numtools::out_of_memory();
  }
}

}  // namespace kthsmooth
