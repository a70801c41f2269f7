#pragma once
// The buckets of kthsmooth's listing: the candidates of one window [lo, hi]
// of values, taken in any order, kept by their distance below hi in 512
// buckets of equal width, and handed out a bucket at a time in decreasing
// order. Internal: not part of the installed interface.
//
// Each value is kept as its distance below its bucket's top: 32 bits where
// the buckets are at most 2^32 wide (1,310,720 values in the pool), else
// 64 (655,360). A bucket is a chain of 128-value chunks taken in turn from
// a 5 MiB pool, which the buckets of either width share. A window that fills the
// pool, or one bucket past 16,384 values, is refused (take fails) and must
// be narrowed. Filling the buckets while the walk collects spares the two
// passes over the window that a sort of it would make, each missing the
// cache at every line. 512 buckets rather than 2,048 keep the lines being
// filled within the L1 cache and make each bucket's sort longer: 6% less
// CPU for the whole list of 10^18, where 1,024 or 4,096 were slower; and
// 128-value chunks rather than 64 another 2%, as did a 5 MiB pool rather
// than 4, whose windows are fewer (a 2 MiB pool took 11% more)
// (bench/kthsmooth.sh --list).
//
// Cost: a take is a shift, a compare and a store, a fresh chunk fetched
// four chunks ahead; a bucket's sort is a counting pass into about one
// value a sub-bucket and an insertion sort within sub-buckets in four
// interleaved runs, the bucket small enough for the L1 cache. Memory: the
// pool, which the caller owns, and 4 KiB of cursors, 6 KiB of chains,
// 128 KiB of sub-bucket starts and 40 KiB (32-bit) or 20 KiB (64-bit) of
// chunk links.
// Status: through the lister, against direct factorisation for every
// N <= 2000, and against the query on deep ranges at N = 10^18, where
// windows pass from 32-bit to 64-bit distances and are narrowed for a full
// pool, and on the whole list of 10^13, narrowed for a full bucket
// (kthsmooth_test).

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <span>
#include <vector>

#include "numtools/kthsmooth.hpp"
#include "running_sum.hpp"

namespace kthsmooth::detail {

// The pool the buckets of either offset share.
constexpr std::size_t pool_bytes = std::size_t{5} << 20;

// The candidates of one window [lo, hi], kept by their distance below hi in
// `count` buckets of equal width, bucket 0 the highest, each value as its
// distance below its bucket's top, an `Offset`. A bucket is a chain of
// chunks taken in turn from a pool of `pool_bytes`; take() fails, and the
// window must be narrowed, when the pool or a bucket's share of it is used
// up.
template <class Offset>
class buckets {
 public:
  static constexpr int bits = 9;
  static constexpr std::size_t count = std::size_t{1} << bits;
  static constexpr std::size_t chunk = 128;  // values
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
    const auto b = static_cast<std::size_t>(below >> shift_);
    assert(x <= hi_ && b < count);  // x is in the window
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
  // all at once, its lines would fill the queue of misses and stall the
  // sort.
  // Returns how many values it wrote at `out`, room for most_in_bucket.
  std::size_t sort(std::size_t b, std::int64_t* out) {
    assert(b < count);
    const chain& bucket_chain = chains_[b];
    chain_reader ahead{*this, b + 2 < count ? chains_[b + 2] : chain{}};
    if (bucket_chain.chunks == 0) return 0;
    const Offset* const end = pool_ + cursors_[b].next;
    const std::size_t size =
        (bucket_chain.chunks - 1) * chunk + static_cast<std::size_t>(end - start(bucket_chain.last));
    // Each chunk's values [from, to), in the chain's order.
    const auto each_chunk = [&](auto visit) {
      for (std::uint32_t chunk_no = bucket_chain.first, k = 0; k < bucket_chain.chunks;
           chunk_no = next_[chunk_no], ++k) {
        const Offset* const from = start(chunk_no);
        visit(from, k + 1 < bucket_chain.chunks ? from + chunk : end);
      }
    };
    const int fine_bits = std::min(shift_, static_cast<int>(std::bit_width(size)));
    const int fine_shift = shift_ - fine_bits;
    std::fill_n(start_.begin(), (std::size_t{1} << fine_bits) + 1, 0u);
    each_chunk([&](const Offset* from, const Offset* to) {
      ahead.prefetch_one();
      for (const Offset* o = from; o != to; ++o) ++start_[static_cast<std::size_t>(*o >> fine_shift) + 1];
    });
    while (ahead.prefetch_one()) {}
    running_sum({start_.data(), (std::size_t{1} << fine_bits) + 1});
    const std::int64_t top = hi_ - static_cast<std::int64_t>(std::uint64_t{b} << shift_);
    each_chunk([&](const Offset* from, const Offset* to) {
      for (const Offset* o = from; o != to; ++o)
        out[start_[static_cast<std::size_t>(*o >> fine_shift)]++] = top - static_cast<std::int64_t>(*o);
    });
    put_in_order(out, size, fine_bits);
    return size;
  }

 private:
  // Where a bucket's next value goes and where its last chunk ends, as
  // indices into the pool: 8 bytes a bucket, so that all 512 stay in the
  // L1 cache while the walk fills them.
  struct cursor {
    std::uint32_t next = 0, end = 0;
  };
  struct chain {
    std::uint32_t first = 0, last = 0, chunks = 0;
  };

  // A run of the fix-up after the scatter: out[begin, end) put in
  // decreasing order, each value out of place only among the few of its
  // sub-bucket, mostly by one place. The last two values of the ordered
  // part are kept in registers, and only the one before the last is stored:
  // a value that belongs after it is placed by a max and a min, with no
  // branch to mispredict, and only one that belongs further back is
  // inserted by the loop. A branch on whether each value is in place would
  // miss for about one value in six (bench/kthsmooth.sh --list shows the
  // difference).
  struct in_order_run {
    std::int64_t* out;
    std::size_t begin, at, end;  // out[begin, at) is in order, its last value in `last` alone
    std::int64_t before_last, last;

    in_order_run(std::int64_t* out_, std::size_t begin_, std::size_t end_)
        : out(out_),
          begin(begin_),
          at(begin_ + 1),
          end(end_),
          before_last(std::numeric_limits<std::int64_t>::max()),
          last(out_[begin_]) {}

    void step() {
      const std::int64_t x = out[at];
      if (x > before_last) [[unlikely]] {
        out[at - 1] = last;
        std::size_t j = at;
        for (; j > begin && out[j - 1] < x; --j) out[j] = out[j - 1];
        out[j] = x;
        before_last = out[at - 1], last = out[at];
      } else {
        before_last = x > last ? x : last;
        last = x > last ? last : x;
        out[at - 1] = before_last;
      }
      ++at;
    }
    void finish() {
      while (at < end) step();
      out[end - 1] = last;
    }
  };

  // out[0, size) (size >= 1) in decreasing order, the sub-buckets' ends in
  // start_. Each sub-bucket is in its place as a whole, so four runs of
  // whole sub-buckets are put in order side by side, their steps
  // interleaved: the steps of one run form a chain, each waiting for the
  // one before, and the other runs' steps fill the wait (about a third of
  // the listing's sort, bench/kthsmooth.sh --list).
  void put_in_order(std::int64_t* out, std::size_t size, int fine_bits) const {
    constexpr std::size_t runs = 4;
    // Each cut at the end of the sub-bucket that reaches a quarter more of
    // the values: the runs are about as long as one another.
    const auto ends = std::span(start_).first(std::size_t{1} << fine_bits);
    std::size_t cut[runs + 1] = {0};
    bool apart = size >= 8 * runs;
    for (std::size_t r = 1; apart && r <= runs; ++r) {
      cut[r] =
          r == runs ? size : *std::lower_bound(ends.begin(), ends.end(), static_cast<std::uint32_t>(size * r / runs));
      apart = cut[r] > cut[r - 1];
    }
    if (!apart) {
      in_order_run{out, 0, size}.finish();
      return;
    }
    in_order_run a{out, cut[0], cut[1]}, b{out, cut[1], cut[2]}, c{out, cut[2], cut[3]}, d{out, cut[3], cut[4]};
    const std::size_t together = std::min({cut[1] - cut[0], cut[2] - cut[1], cut[3] - cut[2], cut[4] - cut[3]}) - 1;
    for (std::size_t k = 0; k < together; ++k) a.step(), b.step(), c.step(), d.step();
    a.finish(), b.finish(), c.finish(), d.finish();
  }

  static int shift_for(std::int64_t lo, std::int64_t hi) {
    return std::max(0, static_cast<int>(std::bit_width(static_cast<std::uint64_t>(hi - lo))) - bits);
  }

  Offset* start(std::uint32_t chunk_no) { return pool_ + std::size_t{chunk_no} * chunk; }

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
    chain& bucket_chain = chains_[b];
    if (used_ == chunks || (bucket_chain.chunks + 1) * chunk > most_in_bucket) return false;
    const auto fresh = static_cast<std::uint32_t>(used_++);
    if (bucket_chain.chunks++ == 0) {
      bucket_chain.first = fresh;
    } else {
      next_[bucket_chain.last] = fresh;
    }
    bucket_chain.last = fresh;
    // Chunks are taken in order: the one four ahead is fetched for writing
    // now, so that the bucket that takes it does not wait for its lines;
    // the stores into fresh chunks are where the walk would wait most.
    if (fresh + 4 < chunks) {
      for (std::size_t at = 0; at < chunk; at += 64 / sizeof(Offset)) __builtin_prefetch(start(fresh + 4) + at, 1);
    }
    cursors_[b] = {static_cast<std::uint32_t>(fresh * chunk), static_cast<std::uint32_t>((fresh + 1) * chunk)};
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

}  // namespace kthsmooth::detail
