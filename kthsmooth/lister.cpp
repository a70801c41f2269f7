// kthsmooth's listing: the candidates of N from rank FIRST to rank LAST in
// decreasing order, in constant memory.
//
// The listing walks down from the candidate of rank `first` in windows of
// values [lo, hi], each sized from the last one's yield to fill about 70% of
// a pool of 2^20 values, and the next one ends just below it. The walk
// hands each candidate of a window straight to one of 2,048 buckets of
// equal width below hi, each a chain of 64-value chunks taken from the
// pool; the buckets are then sorted one at a time, each small enough for
// the L1 cache, and handed out. A window that fills the pool, or one bucket
// past 16,384 values, is abandoned and narrowed.
//
// Cost: a window costs the walk over the prefixes on its boundary plus its
// candidates, so the fewer the windows the less the boundary costs: going
// from windows of 2^18 values to 2^20 cut the walk's share by two thirds.
// Filling the buckets during the walk spares the two passes over the window
// that a sort of it would make, each missing the cache at every line.
// Measured at N = 10^18: all 112,039,859 candidates in about 3 s of CPU
// (about 27 ns each, sorting and formatting included), about 10 MB peak;
// see the README for the figures beside `seq`.
// Status: checked against direct factorisation for every N <= 2000 (whole
// lists and rank ranges) and deep ranges at N = 10^18 against the query.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "kthsmooth.hpp"
#include "walk.hpp"

namespace kthsmooth {

using detail::counter;
using detail::listing_products;
using detail::select;

namespace {

// The candidates of one window [lo, hi], kept by their distance below hi in
// `count` buckets of equal width, bucket 0 the highest. A bucket is a chain
// of chunks taken in turn from one pool; take() fails, and the window must
// be narrowed, when the pool or a bucket's share of it is used up.
class buckets {
 public:
  static constexpr int bits = 11;
  static constexpr std::size_t count = std::size_t{1} << bits;
  static constexpr std::size_t chunk = 64;                           // values
  static constexpr std::size_t pool_values = std::size_t{1} << 20;  // 8 MiB
  static constexpr std::size_t chunks = pool_values / chunk;
  static constexpr std::size_t most_in_bucket = lister::max_batch;

  buckets() : pool_(pool_values), next_(chunks) {}

  void open(std::int64_t lo, std::int64_t hi) {
    hi_ = hi;
    shift_ = std::max(0, static_cast<int>(std::bit_width(static_cast<std::uint64_t>(hi - lo))) - bits);
    used_ = 0;
    slots_.fill({});
  }

  bool take(std::int64_t x) {
    slot& s = slots_[static_cast<std::uint64_t>(hi_ - x) >> shift_];
    if (s.at == s.end) [[unlikely]] {
      if (!grow(s)) return false;
    }
    *s.at++ = x;
    return true;
  }

  // The share of the pool in use, 0 to 1.
  double filled() const { return static_cast<double>(used_) / static_cast<double>(chunks); }

  // Bucket b in decreasing order into out: a counting pass by the next bits
  // of the distance below hi into about one value a sub-bucket, then an
  // insertion sort, each value moving only within its sub-bucket.
  void sort(std::size_t b, std::vector<std::int64_t>& out) {
    const slot& s = slots_[b];
    out.clear();
    if (b + 1 < count) prefetch(slots_[b + 1]);
    if (s.chunks == 0) return;
    const std::size_t size = (s.chunks - 1) * chunk + static_cast<std::size_t>(s.at - start(s.last));
    const auto each = [&](auto visit) {
      for (std::uint32_t c = s.first, k = 0; k < s.chunks; c = next_[c], ++k) {
        const std::int64_t* const from = start(c);
        const std::int64_t* const to = k + 1 < s.chunks ? from + chunk : s.at;
        for (const std::int64_t* v = from; v != to; ++v) visit(*v);
      }
    };
    out.resize(size);
    // The distance below the bucket's top has shift_ bits; its top fine_bits
    // pick the sub-bucket.
    const std::int64_t top = hi_ - static_cast<std::int64_t>(b << shift_);
    const int fine_bits = std::min(shift_, static_cast<int>(std::bit_width(size)));
    const int fine_shift = shift_ - fine_bits;
    const auto sub = [&](std::int64_t x) { return static_cast<std::uint64_t>(top - x) >> fine_shift; };
    std::fill_n(start_.begin(), (std::size_t{1} << fine_bits) + 1, 0u);
    each([&](std::int64_t x) { ++start_[sub(x) + 1]; });
    for (std::size_t i = 1; i <= std::size_t{1} << fine_bits; ++i) start_[i] += start_[i - 1];
    each([&](std::int64_t x) { out[start_[sub(x)]++] = x; });
    for (std::size_t i = 1; i < size; ++i) {
      const std::int64_t x = out[i];
      std::size_t j = i;
      for (; j > 0 && out[j - 1] < x; --j) out[j] = out[j - 1];
      out[j] = x;
    }
  }

 private:
  struct slot {
    std::int64_t* at = nullptr;  // where the next value goes
    std::int64_t* end = nullptr;  // of the last chunk
    std::uint32_t first = 0, last = 0, chunks = 0;
  };

  std::int64_t* start(std::uint32_t c) { return pool_.data() + std::size_t{c} * chunk; }

  // Asks for the chunks of a bucket to be read into the cache, while the
  // one before it is sorted.
  void prefetch(const slot& s) {
    for (std::uint32_t c = s.first, k = 0; k < s.chunks; c = next_[c], ++k) {
      for (std::size_t line = 0; line < chunk; line += 8) __builtin_prefetch(start(c) + line);
    }
  }

  bool grow(slot& s) {
    if (used_ == chunks || (s.chunks + 1) * chunk > most_in_bucket) return false;
    const auto c = static_cast<std::uint32_t>(used_++);
    if (s.chunks++ == 0) {
      s.first = c;
    } else {
      next_[s.last] = c;
    }
    s.last = c;
    s.at = start(c);
    s.end = s.at + chunk;
    return true;
  }

  std::vector<std::int64_t> pool_;
  std::vector<std::uint32_t> next_;  // the chunk after each in its bucket
  std::array<slot, count> slots_{};
  std::array<std::uint32_t, most_in_bucket * 2 + 2> start_{};
  std::size_t used_ = 0;  // chunks
  std::int64_t hi_ = 0;
  int shift_ = 0;
};

}  // namespace

struct lister::state {
  counter c;
  listing_products products;
  std::int64_t hi = 0;         // every candidate <= hi is yet to be put in a window
  std::int64_t remaining = 0;  // how many are still to be listed
  double width = 1.0 / 64;     // of the next window, relative to hi
  buckets window;
  std::size_t bucket = buckets::count;  // the next bucket of the window to hand out
  std::vector<std::int64_t> batch;
  explicit state(std::int64_t n) : c(n) {}

  // Collects the next window below hi, narrowing it until it fits.
  void fill() {
    for (;;) {
      const auto span = std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(hi) * width));
      const std::int64_t lo = std::max<std::int64_t>(2, hi - span + 1);
      window.open(lo, hi);
      if (c.list(lo, hi, window, products)) {
        hi = lo - 1;
        // Aim the next window at 70% of the pool.
        width = std::min(1.0, width * std::clamp(0.7 / std::max(window.filled(), 1e-9), 0.25, 2.0));
        bucket = 0;
        return;
      }
      width /= 4;
    }
  }
};

lister::lister(std::int64_t n, std::int64_t first, std::int64_t last) : state_(std::make_unique<state>(n)) {
  if (first < 1) throw std::out_of_range("ranks start at 1, not " + std::to_string(first));
  const std::int64_t count = n < 2 ? 0 : state_->c.at_least(2);
  last = std::min(last, count);
  if (first > last) return;
  state_->remaining = last - first + 1;
  state_->hi = select(state_->c, count, first);
  state_->batch.reserve(max_batch);
}

lister::~lister() = default;

std::span<const std::int64_t> lister::next() {
  state& s = *state_;
  s.batch.clear();
  while (s.remaining > 0 && s.batch.empty()) {
    if (s.bucket == buckets::count) {
      if (s.hi < 2) break;
      s.fill();
    }
    s.window.sort(s.bucket++, s.batch);
  }
  if (static_cast<std::int64_t>(s.batch.size()) > s.remaining) s.batch.resize(static_cast<std::size_t>(s.remaining));
  s.remaining -= static_cast<std::int64_t>(s.batch.size());
  return s.batch;
}

}  // namespace kthsmooth
