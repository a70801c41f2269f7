// The k-th largest candidate of N, found by counting alone: a search (an
// expanding bracket from the rank's own end, then inverse quadratic
// interpolation of log count against log x) narrows x to an interval
// holding at most 2^16 to 2^18 candidates, which are then listed and the
// right one selected. The answer is the largest x at which the count of
// candidates >= x is still at least k.
//
// Cost: about 6 to 17 counting walks a query, each over the prefixes on the
// boundary of its count, and one listing of at most 2^18 candidates: by
// callgrind, 2e6 to 5e7 instructions below K = 10^7, at most 5.5e7 over 500
// random deep queries (bench/kthsmooth.sh --random), and about 1.05e8 at a
// rank just short of 2^18 from the bottom, where the walks are deep and
// still end in the depth-3 tables (N = 8594754748609397887, K = 309448745).
// Memory: the listed interval, at most 2 MiB, and the deep tables for a deep
// rank.
// Status: the answers against direct factorisation for a spread of K at
// every N <= 2000, against the plain heap walk on many (N, K) up to
// N = 2^63 - 1 and K = 2 * 10^5, deep ranks from the bottom against the
// count, and the slowest queries of an earlier search against its answers
// (kthsmooth_test).

#include "select.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "counter.hpp"

namespace kthsmooth::detail {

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

}  // namespace kthsmooth::detail
