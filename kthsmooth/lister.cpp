// kthsmooth's listing: the candidates of N from rank FIRST to rank LAST in
// decreasing order, in constant memory.
//
// The listing walks down from the candidate of rank `first` in windows of
// values [lo, hi], each aimed from the last one's yield at 70% of a 4 MiB
// pool, and the next one ends just below it. The walk hands each
// candidate of a window straight to one of 2,048 buckets of equal width
// below hi, each a chain of 64-value chunks taken from the pool, as its
// distance below the bucket's top: 32 bits where the buckets are at most
// 2^32 wide (2^20 values in the pool), else 64 (2^19). The buckets are then
// sorted one at a time, each small enough for the L1 cache, and handed
// out. A window that fills the pool, or one bucket past 16,384 values, is
// abandoned and narrowed.
//
// Cost: a window costs the walk over the prefixes on its boundary plus its
// candidates, so the fewer the windows the less the boundary costs: going
// from windows of 2^18 values to 2^20 cut the walk's share by two thirds,
// and 32-bit distances double the window again for most candidates.
// Filling the buckets during the walk spares the two passes over the window
// that a sort of it would make, each missing the cache at every line. A
// listing of 2^20 candidates or more ends its walks in the deep tables of
// products.hpp, which took 0.83 of the CPU of the whole listing of 10^18;
// its boundaries then cost so little that a 4 MiB pool lists as fast as an
// 8 MiB one did (0.97 of its CPU), in 11.8 MB at its peak instead of 16.
// Measured at N = 10^18: all 112,039,859 candidates in 0.8 to 1.8 s of CPU
// on the shared machine, as its load goes (7 to 16 ns each, sorting and
// formatting included, the lines formatted in AVX-512 registers); see
// docs/benchmarks.md for the figures beside `seq`.
// Status: checked against direct factorisation for every N <= 2000 (whole
// lists and rank ranges), and against the query on deep ranges at N = 10^18
// and the whole list of 10^12.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "messages.hpp"
#include "kthsmooth.hpp"
#include "running_sum.hpp"
#include "walk.hpp"

namespace kthsmooth {

using detail::counter;
using detail::listing_products;
using detail::running_sum;
using detail::select;

namespace {

// The candidates of one window [lo, hi], kept by their distance below hi in
// `count` buckets of equal width, bucket 0 the highest, each value as its
// distance below its bucket's top, an `Offset`. A bucket is a chain of
// chunks taken in turn from a pool of `pool_bytes`, which the buckets of
// either offset share; take() fails, and the window must be narrowed, when
// the pool or a bucket's share of it is used up.
constexpr std::size_t pool_bytes = std::size_t{4} << 20;

template <class Offset>
class buckets {
 public:
  static constexpr int bits = 11;
  static constexpr std::size_t count = std::size_t{1} << bits;
  static constexpr std::size_t chunk = 64;  // values
  static constexpr std::size_t chunks = pool_bytes / sizeof(Offset) / chunk;
  static constexpr std::size_t most_in_bucket = lister::max_batch;
  // The widest bucket whose distances fit an Offset.
  static constexpr int most_shift = std::numeric_limits<Offset>::digits;

  explicit buckets(void* storage) : storage_(storage), next_(chunks) {}

  // Whether the window [lo, hi] can be held: its buckets' distances fit.
  static bool holds(std::int64_t lo, std::int64_t hi) { return shift_for(lo, hi) <= most_shift; }

  void open(std::int64_t lo, std::int64_t hi) {
    // The pool's storage becomes an array of Offset (no code: the values
    // are left as they are), whatever the last window kept in it.
    pool_ = ::new (storage_) Offset[chunks * chunk];
    hi_ = hi;
    shift_ = shift_for(lo, hi);
    low_bits_ = shift_ == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << shift_) - 1;
    used_ = 0;
    cursors_.fill({});
    chains_.fill({});
  }

  bool take(std::int64_t x) {
    const auto below = static_cast<std::uint64_t>(hi_ - x);
    const std::size_t b = below >> shift_;
    cursor& at = cursors_[b];
    if (at.next == at.end) [[unlikely]] {
      if (!grow(b)) return false;
    }
    pool_[at.next++] = static_cast<Offset>(below & low_bits_);
    return true;
  }

  // About how many values the window holds: its chunks in use, the last of
  // each bucket counted whole.
  static constexpr std::size_t capacity = chunks * chunk;
  double taken() const { return static_cast<double>(used_ * chunk); }

  // Bucket b in decreasing order into out: a counting pass by the top bits
  // of the distance into about one value a sub-bucket, then an insertion
  // sort, each value moving only within its sub-bucket. The bucket after
  // the next is prefetched, a chunk for each chunk counted here: asked for
  // all at once, its lines filled the queue of misses and stalled the
  // sort, and the whole listing took about 5% more CPU.
  // Returns how many values it wrote at `out`, room for most_in_bucket.
  std::size_t sort(std::size_t b, std::int64_t* out) {
    const chain& s = chains_[b];
    chain_reader ahead{*this, b + 2 < count ? chains_[b + 2] : chain{}};
    if (s.chunks == 0) return 0;
    const Offset* const end = pool_ + cursors_[b].next;
    const std::size_t size = (s.chunks - 1) * chunk + static_cast<std::size_t>(end - start(s.last));
    // Each chunk's values [from, to), in the chain's order.
    const auto each_chunk = [&](auto visit) {
      for (std::uint32_t c = s.first, k = 0; k < s.chunks; c = next_[c], ++k) {
        const Offset* const from = start(c);
        visit(from, k + 1 < s.chunks ? from + chunk : end);
      }
    };
    const int fine_bits = std::min(shift_, static_cast<int>(std::bit_width(size)));
    const int fine_shift = shift_ - fine_bits;
    std::fill_n(start_.begin(), (std::size_t{1} << fine_bits) + 1, 0u);
    each_chunk([&](const Offset* from, const Offset* to) {
      ahead.prefetch_one();
      for (const Offset* o = from; o != to; ++o) ++start_[(*o >> fine_shift) + 1];
    });
    while (ahead.prefetch_one()) {}
    running_sum({start_.data(), (std::size_t{1} << fine_bits) + 1});
    const std::int64_t top = hi_ - static_cast<std::int64_t>(b << shift_);
    each_chunk([&](const Offset* from, const Offset* to) {
      for (const Offset* o = from; o != to; ++o) out[start_[*o >> fine_shift]++] = top - static_cast<std::int64_t>(*o);
    });
    // A value is out of place only among the few of its sub-bucket, mostly
    // by one place: the last two values of the sorted part are kept in
    // registers, and a value that belongs after the one before the last is
    // placed by a max and a min, with no branch to mispredict. Only one
    // that belongs further back is inserted by the loop. A branch on
    // whether each value was in place missed for about one value in six;
    // without it a line takes 7 more instructions and 0.16 fewer missed
    // branches (callgrind's model), and the listing of 10^18 about 0.96 of
    // the CPU (61 runs side by side).
    std::int64_t before_last = std::numeric_limits<std::int64_t>::max(), last = out[0];
    for (std::size_t i = 1; i < size; ++i) {
      const std::int64_t x = out[i];
      if (x > before_last) [[unlikely]] {
        std::size_t j = i;
        for (; j > 0 && out[j - 1] < x; --j) out[j] = out[j - 1];
        out[j] = x;
        before_last = out[i - 1], last = out[i];
        continue;
      }
      // By how much x is above last, if it is (no overflow: both are
      // positive): max and min with a mask, which GCC does not turn back
      // into a branch as it did std::max and std::min.
      const std::int64_t above = (x - last) & -static_cast<std::int64_t>(x > last);
      before_last = last + above;
      last = x - above;
      out[i - 1] = before_last;
      out[i] = last;
    }
    return size;
  }

 private:
  // Where a bucket's next value goes and where its last chunk ends, as
  // indices into the pool: 8 bytes a bucket, so that all 2,048 stay in the
  // L1 cache while the walk fills them.
  struct cursor {
    std::uint32_t next = 0, end = 0;
  };
  struct chain {
    std::uint32_t first = 0, last = 0, chunks = 0;
  };

  static int shift_for(std::int64_t lo, std::int64_t hi) {
    return std::max(0, static_cast<int>(std::bit_width(static_cast<std::uint64_t>(hi - lo))) - bits);
  }

  Offset* start(std::uint32_t c) { return pool_ + std::size_t{c} * chunk; }

  // Asks for the chunks of a bucket to be read into the cache one at a
  // time, while the ones before it are sorted.
  struct chain_reader {
    buckets& of;
    chain left;  // first: the next chunk to fetch; chunks: how many are left
    bool prefetch_one() {
      if (left.chunks == 0) return false;
      for (std::size_t at = 0; at < chunk; at += 64 / sizeof(Offset)) __builtin_prefetch(of.start(left.first) + at);
      left.first = of.next_[left.first];
      --left.chunks;
      return true;
    }
  };

  bool grow(std::size_t b) {
    chain& s = chains_[b];
    if (used_ == chunks || (s.chunks + 1) * chunk > most_in_bucket) return false;
    const auto c = static_cast<std::uint32_t>(used_++);
    if (s.chunks++ == 0) {
      s.first = c;
    } else {
      next_[s.last] = c;
    }
    s.last = c;
    // Chunks are taken in order: the one four ahead is fetched for writing
    // now, so that the bucket that takes it does not wait for its lines.
    // The stores into fresh chunks were where the walk spent most of its
    // time; this took the whole listing to about 0.82 of its CPU.
    if (c + 4 < chunks) {
      for (std::size_t at = 0; at < chunk; at += 64 / sizeof(Offset)) __builtin_prefetch(start(c + 4) + at, 1);
    }
    cursors_[b] = {static_cast<std::uint32_t>(c * chunk), static_cast<std::uint32_t>((c + 1) * chunk)};
    return true;
  }

  void* storage_;
  Offset* pool_ = nullptr;
  std::vector<std::uint32_t> next_;  // the chunk after each in its bucket
  std::array<cursor, count> cursors_{};
  std::array<chain, count> chains_{};
  std::array<std::uint32_t, most_in_bucket * 2 + 2> start_{};
  std::size_t used_ = 0;  // chunks
  std::int64_t hi_ = 0;
  int shift_ = 0;
  std::uint64_t low_bits_ = 0;
};

}  // namespace

constexpr std::int64_t long_listing = std::int64_t{1} << 20;

struct lister::state {
  counter c;
  // The depth-4 tables for a counter without the deep ones, which end its
  // walks deeper still.
  std::unique_ptr<listing_products> products;
  std::int64_t hi = 0;         // every candidate <= hi is yet to be put in a window
  std::int64_t floor = 2;      // and >= floor
  std::int64_t remaining = 0;  // how many are still to be listed
  // The next window's reach, aimed at 70% of the pool of 32-bit or of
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
  explicit state(std::int64_t n) : c(n) {}

  // The bottom of the window below hi that reaches `reach`: hi * (1 -
  // e^-reach), the whole rest for an infinite reach.
  std::int64_t low_end(double reach) const {
    const double span = static_cast<double>(hi) * -std::expm1(-reach);
    return std::max<std::int64_t>(floor, hi - std::max<std::int64_t>(1, static_cast<std::int64_t>(span)) + 1);
  }

  // Collects the next window below hi, narrowing it until it fits. Of the
  // window aimed at the 32-bit pool, cut to the widest one whose distances
  // fit 32 bits, and the window aimed at the 64-bit pool, the wider is
  // taken: aiming at one pool's share and landing in the other, half as
  // large, filled it, and near the crossing the windows swung between the
  // two, every other one abandoned.
  void fill() {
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
      if (is_narrow ? collect(narrow, lo, reach) : collect(wide, lo, reach)) return;
      narrow_reach = wide_reach = reach / 4;
    }
  }

  template <class Buckets>
  bool collect(Buckets& window, std::int64_t lo, double reach) {
    window.open(lo, hi);
    if (!(products ? c.list(lo, hi, window, *products) : c.list(lo, hi, window))) return false;
    hi = lo - 1;
    // Aim the next window at 70% of each pool, from this one's yield: at
    // most twice as far, at least a quarter as far.
    const double per_reach = std::max(window.taken(), 1.0) / reach;
    const auto aim = [&](std::size_t capacity) {
      return std::clamp(0.7 * static_cast<double>(capacity) / per_reach, reach / 4, reach * 2);
    };
    narrow_reach = aim(buckets<std::uint32_t>::capacity);
    wide_reach = aim(buckets<std::uint64_t>::capacity);
    bucket = 0;
    return true;
  }

  void sort_next() {
    if (is_narrow) {
      batch_size = narrow.sort(bucket++, batch.get());
    } else {
      batch_size = wide.sort(bucket++, batch.get());
    }
  }
};

lister::lister(std::int64_t n, std::int64_t first, std::int64_t last) : state_(std::make_unique<state>(n)) {
  if (first < 1) throw std::out_of_range(numtools::rank_below_one(first));
  const std::int64_t count = n < 2 ? 0 : state_->c.at_least(2);
  last = std::min(last, count);
  if (first > last) return;
  state_->remaining = last - first + 1;
  state_->hi = select(state_->c, count, first);
  // A long listing ends its walks in the deep tables too: each window's
  // boundary costs less, and the depth-4 tables are not needed.
  if (state_->remaining >= long_listing) state_->c.deepen();
  if (!state_->c.deep()) state_->products = std::make_unique<listing_products>();
}

lister::lister(std::int64_t n, value_range values) : state_(std::make_unique<state>(n)) {
  state_->c.deepen();
  start(values);
}

void lister::start(value_range values) {
  state& s = *state_;
  s.c.deepen();
  s.products.reset();
  s.hi = std::min(values.hi, s.c.n());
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
      s.fill();
    }
    s.sort_next();
  }
  s.batch_size = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(s.batch_size), s.remaining));
  s.remaining -= static_cast<std::int64_t>(s.batch_size);
  return {s.batch.get(), s.batch_size};
}

}  // namespace kthsmooth
