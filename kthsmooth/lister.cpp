// kthsmooth's listing: the candidates of N from rank FIRST to rank LAST in
// decreasing order, in constant memory.
//
// The listing walks down from the candidate of rank `first` in windows of
// values [lo, hi], each sized from the last one's yield to fill about three
// quarters of a batch: each window is collected, sorted and handed out, and
// the next one ends just below it. A window that would overflow the batch is
// abandoned and narrowed.
//
// Cost: a window costs the walk over the prefixes on its boundary plus its
// candidates; windows of up to 2^18 values over lists of products of four
// primes keep the boundary near the candidates' own cost. Measured at
// N = 10^18: all 112,039,859 candidates in 3.3 to 5.6 s of CPU (30 to 50 ns
// each, sorting and formatting included; 4.3 to 5.6 times the CPU of
// `seq 112039859` in the same runs), 8.5 MB peak.
// Status: checked against direct factorisation for every N <= 2000 (whole
// lists and rank ranges) and deep ranges at N = 10^18 against the query.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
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

// Sorts v, whose values all lie in [lo, hi], in decreasing order, by their
// distance below hi: a counting pass scatters them into 256 buckets of equal
// width, then each bucket (some thousands of values, in the L1 cache) is
// scattered again into buckets of about one value on average, and an
// insertion sort finishes, each value moving only within its bucket (with
// two to four values a bucket it mispredicted more: about 6% slower). The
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
      const int fine_bits = std::min<int>(12, static_cast<int>(std::bit_width(size)));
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

}  // namespace kthsmooth
