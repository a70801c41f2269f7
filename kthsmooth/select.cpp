// The k-th largest candidate of N, found by counting alone: a search (an
// expanding bracket from the rank's own end, then inverse quadratic
// interpolation of log count against log x) narrows x to an interval
// holding at most 2^16 to 2^18 candidates, which are then listed and the
// right one selected. The answer is the largest x at which the count of
// candidates >= x is still at least k.
//
// Cost: about 6 to 17 counting walks a query, each over the prefixes on the
// boundary of its count, and one listing of at most 2^18 candidates: by
// callgrind, 2e6 to 5e7 instructions below K = 10^7; at N >= 2^62, 3.9e7 on
// average and at most 4.96e7 over 1,000 random deep queries
// (bench/kthsmooth.sh --random), and at most 3.15e7 on both sides of each
// edge where the deep tables are taken (bench/kthsmooth.sh --edges), where
// the walks from the bottom that still ended in the depth-3 tables cost up
// to 1.05e8 (N = 8594754748609397887, K = 309448745).
// Memory: the listed interval, at most 2 MiB, and the deep tables for a deep
// rank.
// Status: the answers against direct factorisation for a spread of K at
// every N <= 2000 and for the ranks from the bottom around the answer 2^16
// at N = 2^62, 127^9 and 2^63 - 1, against the plain heap walk on many
// (N, K) up to N = 2^63 - 1 and K = 2 * 10^5, deep ranks from the bottom
// against the count, and the slowest queries of an earlier search against
// its answers (kthsmooth_test); 1,000 random deep queries and the edges
// against the earlier build (bench/kthsmooth.sh --against).

#include "select.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "counter.hpp"

namespace kthsmooth::detail {

namespace {

// A probe of the search: u = log x, and v, the level of the count at x.
struct point {
  double u, v;
};

// What the phases of a search share. The answer lies in [lo, hi]: at least
// k candidates are >= lo (above_lo of them) and fewer than k are > hi
// (above_hi). The rank is counted from its own end: from the top when it
// is in the upper half (from_top), else from the bottom.
struct search {
  counter& candidates;
  std::int64_t total, k;
  bool from_top;
  std::int64_t side_rank;  // k from the top, or total - k + 1 from the bottom
  std::int64_t lo = 2, hi, above_lo, above_hi = 0;
  point last[3];  // the last three probes, the latest at (known - 1) % 3
  int known = 2;  // the two ends of the range count as probes

  search(counter& candidates_, std::int64_t total_, std::int64_t k_)
      : candidates(candidates_),
        total(total_),
        k(k_),
        from_top(k <= total / 2),
        side_rank(from_top ? k : total - k + 1),
        hi(candidates.n()),
        above_lo(total),
        last{{std::log(2.0), level(total)}, {std::log(static_cast<double>(hi) + 1), level(0)}, {}} {}

  // The log of the count on the rank's side of x, given the count of
  // candidates >= x, negated from the bottom so that it falls as x grows
  // (a count of 0 taken as one half, to keep the logarithm finite).
  double level(std::int64_t above) const {
    const auto side = static_cast<double>(from_top ? above : total - above);
    return (from_top ? 1 : -1) * std::log(std::max(side, 0.5));
  }

  // Counts at x and moves the end of the interval that x passes. Out of
  // line, so that the counting walk inlined here has the registers to
  // itself rather than sharing them with a phase of the search
  // (bench/kthsmooth.sh --callgrind).
  [[gnu::noinline]] void probe_at(std::int64_t x) {
    const std::int64_t above = candidates.at_least(x);
    last[known++ % 3] = {std::log(static_cast<double>(x)), level(above)};
    if (above >= k) {
      lo = x, above_lo = above;
    } else {
      hi = x - 1, above_hi = above;
    }
  }
};

// Whether the deep tables pay for the walks of this search. Their building
// costs about as much as the walks they save at a rank of 2^21 from the
// top; deeper, they make each walk about a hundred times cheaper. From the
// bottom the walks cost more sooner: see bracket_from_its_end.
// bench/kthsmooth.sh --callgrind shows the costs.
bool deep_tables_pay(const search& s) { return s.side_rank >= std::int64_t{1} << 21; }

// Whether a walk from the bottom at x needs the deep tables: beyond 2^16, on
// an N with 2^24 candidates or more, a walk without them costs up to 8e7
// instructions (N = 127^9), against 1.7e7 for the tables' building and a
// few million for each walk after it; with a few million candidates (N =
// 10^12 and 10^13) the walks stay cheap.
bool deep_from_the_bottom(const search& s, std::int64_t x) {
  return !s.from_top && s.total >= std::int64_t{1} << 24 && x > std::int64_t{1} << 16;
}

// First bracket the rank from its own end, where counts are cheap: from
// the top at N / 2, N / 4, N / 16, N / 256, ...; from the bottom at 4, 16,
// 256, 65536, ...; each step squares the ratio to that end.
// From the bottom the steps stop at 2^32: the next, 2^64, is past every N.
// A rank from the bottom whose answer is 2^16 or more takes the deep tables
// before its walks go beyond 2^16.
void bracket_from_its_end(search& s) {
  const std::int64_t n = s.candidates.n();
  for (int step = 1; step < 63 && (s.from_top || 2 * step < 63); step *= 2) {
    const std::int64_t x = s.from_top ? n >> step : std::int64_t{1} << (2 * step);
    if (x <= s.lo || x > s.hi) break;
    if (deep_from_the_bottom(s, x)) s.candidates.deepen();
    s.probe_at(x);
    if (s.from_top ? s.lo == x : s.hi == x - 1) break;  // the rank is passed
  }
}

// The u at which v reaches `v` by inverse quadratic interpolation through
// the last three probes, or linear through the last two, or log `halfway`
// where their levels coincide.
double interpolate(const search& s, double v, double halfway) {
  const point &p0 = s.last[(s.known + 0) % 3], &p1 = s.last[(s.known + 1) % 3], &p2 = s.last[(s.known + 2) % 3];
  if (s.known >= 3 && p0.v != p1.v && p1.v != p2.v && p0.v != p2.v) {
    return p0.u * (v - p1.v) * (v - p2.v) / ((p0.v - p1.v) * (p0.v - p2.v)) +
           p1.u * (v - p0.v) * (v - p2.v) / ((p1.v - p0.v) * (p1.v - p2.v)) +
           p2.u * (v - p0.v) * (v - p1.v) / ((p2.v - p0.v) * (p2.v - p1.v));
  }
  return p1.v != p2.v ? p1.u + (v - p1.v) * (p2.u - p1.u) / (p2.v - p1.v) : std::log(halfway);
}

// Then narrow the interval until it holds at most `listed` candidates.
// Counts fall smoothly with log x: the count of candidates >= x near the
// top, the count of those < x near the bottom, each close to a power of x.
// So the search works on u = log x and v = the level of the count, and
// finds where v reaches the rank's level by interpolation, as in Brent's
// method. It aims a quarter of the listing size past the rank, on
// alternate sides, so that the interval closes in from both ends, and only
// at the side not yet within half the listing size of the rank. A probe
// outside the interval, or one after two probes that did not halve the
// interval's count, is replaced by a plain halving (of log x while the ends
// are far apart), so that a skewed density cannot stall the search.
void interpolate_down_to(search& s, std::int64_t listed) {
  bool halve = false, aim_high = false;
  int stalls = 0;
  while (s.above_lo - s.above_hi > listed) {
    const double l = static_cast<double>(s.lo), h = static_cast<double>(s.hi);
    double at = h > 2 * l ? std::sqrt(l) * std::sqrt(h) : l + (h - l) / 2;
    if (!halve) {
      // A side already within half the listing of the rank needs no more
      // probes: the next aims at the other.
      if (s.k - s.above_hi <= listed / 2) {
        aim_high = false;
      } else if (s.above_lo - s.k <= listed / 2) {
        aim_high = true;
      }
      // above_hi counts the candidates from hi + 1 on.
      const std::int64_t target = std::clamp(s.k + (aim_high ? -listed : listed) / 4, s.above_hi + 1, s.above_lo);
      const double x = std::exp(interpolate(s, s.level(target), at));
      if (x > l && x < h + 1) at = x;
      aim_high = !aim_high;
    }
    // double(hi) may round up past the int64 range; below it the cast is exact.
    std::int64_t probe = at < h ? static_cast<std::int64_t>(at) : s.hi;
    probe = std::clamp(probe, s.lo + 1, s.hi);
    const std::int64_t before = s.above_lo - s.above_hi;
    s.probe_at(probe);
    stalls = (s.above_lo - s.above_hi) * 2 > before ? stalls + 1 : 0;
    halve = !halve && stalls >= 2;
  }
}

// Last, list the interval and select the rank in it: above_hi candidates
// lie above it, so the k-th from the top is its (k - above_hi)-th.
std::int64_t select_in_interval(const search& s) {
  std::vector<std::int64_t> between;
  between.reserve(static_cast<std::size_t>(s.above_lo - s.above_hi));
  capped_vector sink{between};
  s.candidates.list(s.lo, s.hi, sink);
  const auto rank = between.begin() + static_cast<std::ptrdiff_t>(s.k - s.above_hi - 1);
  std::nth_element(between.begin(), rank, between.end(), std::greater<>());
  return *rank;
}

}  // namespace

std::int64_t select(counter& candidates, std::int64_t total, std::int64_t k) {
  assert(1 <= k && k <= total && total == candidates.at_least(2));
  search s(candidates, total, k);
  if (deep_tables_pay(s)) candidates.deepen();
  bracket_from_its_end(s);
  // The interval is listed once it holds at most `listed` candidates. Counts
  // near a shallow rank are cheap and a long listing is not, so shallow ranks
  // list 2^16, deep ones (where each count costs more) up to 2^18.
  const std::int64_t listed = std::clamp<std::int64_t>(s.side_rank / 16, std::int64_t{1} << 16, std::int64_t{1} << 18);
  interpolate_down_to(s, listed);
  return select_in_interval(s);
}

}  // namespace kthsmooth::detail
