// kthsmooth's listing: the candidates of N from rank FIRST to rank LAST, or
// in a range of values, in decreasing order, in constant memory.
//
// The listing walks down from the candidate of rank `first` in windows of
// values [lo, hi], each aimed from the last one's yield at 80% of a 5 MiB
// pool, and the next one ends just below it. The walk hands each candidate
// of a window straight to the buckets of buckets.hpp, which are then sorted
// one at a time and handed out; a window they refuse is narrowed and
// collected again.
//
// Cost: a window costs the walk over the prefixes on its boundary plus its
// candidates, so the windows are as wide as the pool allows: the fewer the
// windows, the less the boundaries cost, and 32-bit distances double the
// window for most candidates. A listing of 2^20 candidates or more ends its
// walks in the deep tables, which make its boundaries cheap. At N = 10^18,
// all 112,039,859 candidates take 7 to 16 ns each, sorting and formatting
// included, as the machine's load goes (bench/kthsmooth.sh --list; see
// docs/benchmarks.md). Memory: the pool, the buckets' 336 KiB, a 128 KiB
// batch, and the depth-4 product tables (1.5 MiB) or the deep tables
// (3.2 MiB): 12.8 MB at the peak of the whole list of 10^18.
// Status: checked against direct factorisation for every N <= 2000 (whole
// lists, rank ranges and value ranges), and against the query on deep
// ranges at N = 10^18 and the whole list of 10^13.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "messages.hpp"
#include "numtools/kthsmooth.hpp"
#include "buckets.hpp"
#include "counter.hpp"
#include "product_tables.hpp"
#include "select.hpp"

namespace kthsmooth {

using detail::buckets;
using detail::counter;
using detail::listing_products;
using detail::pool_bytes;
using detail::select;

constexpr std::int64_t long_listing = std::int64_t{1} << 20;

struct lister::state {
  counter candidates;
  // The depth-4 tables for a counter without the deep ones, which end its
  // walks deeper still.
  std::unique_ptr<listing_products> products;
  std::int64_t hi = 0;         // every candidate <= hi is yet to be put in a window
  std::int64_t floor = 2;      // and >= floor
  std::int64_t remaining = 0;  // how many are still to be listed
  // The next window's reach, aimed at 80% of the pool of 32-bit or of
  // 64-bit distances. A window [lo, hi] reaches ln(hi / lo) (about: see
  // low_end), the measure in which the count of a window varies least: near
  // the top of the range a window spans a wide ratio of values, and its
  // lower part holds far more candidates than its upper part.
  double narrow_reach = 1.0 / 64, wide_reach = 1.0 / 64;
  // One pool for the buckets of either offset: 32-bit distances where a
  // window's buckets are at most 2^32 wide (at N = 10^18, below about
  // 10^14, four fifths of the candidates), which hold twice the values.
  std::unique_ptr<std::uint64_t[]> pool{new std::uint64_t[pool_bytes / sizeof(std::uint64_t)]};
  buckets<std::uint32_t> narrow{pool.get()};
  buckets<std::uint64_t> wide{pool.get()};
  bool is_narrow = false;
  std::size_t bucket = buckets<std::uint32_t>::count;  // the next bucket of the window to hand out
  // The sorted bucket handed out; not a vector, whose resize would write
  // each value twice (zeros first).
  std::unique_ptr<std::int64_t[]> batch{new std::int64_t[max_batch]};
  std::size_t batch_size = 0;
  explicit state(std::int64_t n) : candidates(n) {}

  // The bottom of the window below hi that reaches `reach`: hi * (1 -
  // e^-reach), the whole rest for an infinite reach.
  std::int64_t low_end(double reach) const {
    const double span = static_cast<double>(hi) * -std::expm1(-reach);
    return std::max<std::int64_t>(floor, hi - std::max<std::int64_t>(1, static_cast<std::int64_t>(span)) + 1);
  }

  // Collects the next window below hi, narrowing it until it fits. Of the
  // window aimed at the 32-bit pool, cut to the widest one whose distances
  // fit 32 bits, and the window aimed at the 64-bit pool, the wider is
  // taken: a window aimed at one pool's share that lands in the other, half
  // as large, would fill it, and near the crossing the windows would swing
  // between the two, every other one abandoned.
  void collect_next_window() {
    // The widest window whose buckets' distances fit 32 bits, less a margin
    // for the rounding in low_end.
    constexpr double widest_span =
        static_cast<double>((std::int64_t{1} << (buckets<std::uint32_t>::most_shift + buckets<std::uint32_t>::bits)) -
                            (std::int64_t{1} << 20));
    for (;;) {
      const double widest =
          widest_span >= static_cast<double>(hi) ? INFINITY : -std::log1p(-widest_span / static_cast<double>(hi));
      const double reach = std::max(std::min(narrow_reach, widest), wide_reach);
      const std::int64_t lo = low_end(reach);
      is_narrow = buckets<std::uint32_t>::holds(lo, hi);
      if (is_narrow ? collect_window(narrow, lo, reach) : collect_window(wide, lo, reach)) return;
      narrow_reach = wide_reach = reach / 4;
    }
  }

  template <class Buckets>
  bool collect_window(Buckets& window, std::int64_t lo, double reach) {
    window.open(lo, hi);
    if (!(products ? candidates.list(lo, hi, window, *products) : candidates.list(lo, hi, window))) return false;
    hi = lo - 1;
    // Aim the next window at 80% of each pool (70% took 1% more CPU for the
    // whole list of 10^18, and 90% no less), from this one's yield: at
    // most twice as far, at least a quarter as far.
    const double per_reach = std::max(window.taken(), 1.0) / reach;
    const auto aim = [&](std::size_t capacity) {
      return std::clamp(0.8 * static_cast<double>(capacity) / per_reach, reach / 4, reach * 2);
    };
    narrow_reach = aim(buckets<std::uint32_t>::capacity);
    wide_reach = aim(buckets<std::uint64_t>::capacity);
    bucket = 0;
    return true;
  }

  void sort_next_bucket() {
    if (is_narrow) {
      batch_size = narrow.sort(bucket++, batch.get());
    } else {
      batch_size = wide.sort(bucket++, batch.get());
    }
  }
};

lister::lister(std::int64_t n, std::int64_t first, std::int64_t last) : state_(std::make_unique<state>(n)) {
  if (first < 1) throw std::out_of_range(numtools::rank_below_one(first));
  const std::int64_t count = n < 2 ? 0 : state_->candidates.at_least(2);
  last = std::min(last, count);
  if (first > last) return;
  state_->remaining = last - first + 1;
  state_->hi = select(state_->candidates, count, first);
  // A long listing ends its walks in the deep tables too: each window's
  // boundary costs less, and the depth-4 tables are not needed.
  if (state_->remaining >= long_listing) state_->candidates.deepen();
  if (!state_->candidates.deep()) state_->products = std::make_unique<listing_products>();
}

lister::lister(std::int64_t n, value_range values) : state_(std::make_unique<state>(n)) {
  state_->candidates.deepen();
  start(values);
}

void lister::start(value_range values) {
  state& s = *state_;
  s.candidates.deepen();
  s.products.reset();
  s.hi = std::min(values.hi, s.candidates.n());
  s.floor = std::max<std::int64_t>(values.lo, 2);
  s.bucket = buckets<std::uint32_t>::count;  // no window under way
  s.remaining = s.floor > s.hi ? 0 : INT64_MAX;
  // One window for the whole range where it fits, as most do.
  if (s.remaining > 0) {
    s.narrow_reach = s.wide_reach = std::log(static_cast<double>(s.hi) / static_cast<double>(s.floor - 1));
  }
}

lister::~lister() = default;

std::span<const std::int64_t> lister::next() {
  state& s = *state_;
  s.batch_size = 0;
  while (s.remaining > 0 && s.batch_size == 0) {
    if (s.bucket == buckets<std::uint32_t>::count) {
      if (s.hi < s.floor) break;
      s.collect_next_window();
    }
    s.sort_next_bucket();
  }
  s.batch_size = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(s.batch_size), s.remaining));
  s.remaining -= static_cast<std::int64_t>(s.batch_size);
  return {s.batch.get(), s.batch_size};
}

}  // namespace kthsmooth
