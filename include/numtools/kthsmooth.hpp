#pragma once
// numtools: the candidates of N, the integers M >= 2 whose largest prime
// factor q is below 128 and satisfies q^Omega(M) <= N, Omega(M) being the
// number of prime factors of M counted with multiplicity. For N = 20 they are
// 19, 17, 16, 13, 11, 9, 8, 7, 6, 5, 4, 3 and 2.
//
// Every function takes N as a signed 64-bit integer, up to 2^63 - 1, and
// works in memory bounded whatever N and K: about 2 MB for a query, and
// 3.2 MB more, once for the process, for the first query at a deep rank (two
// million or more from either end); about 13 MB for a lister.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "numtools/export.hpp"

namespace kthsmooth {

// How many candidates N has: 0 for N < 2, 309,731,236 for N = 2^63 - 1.
NUMTOOLS_API std::int64_t candidate_count(std::int64_t n);

// How many candidates of N are >= x: x's rank when x is a candidate,
// candidate_count(n) for x <= 2, and 0 for x > N.
NUMTOOLS_API std::int64_t count_at_least(std::int64_t n, std::int64_t x);

// The k-th largest candidate of N (k = 1 is the largest). Throws
// std::out_of_range unless 1 <= k <= candidate_count(n), and std::bad_alloc
// when its working memory (at most 2 MB, and the deep tables) cannot be had.
NUMTOOLS_API std::int64_t kth_largest(std::int64_t n, std::int64_t k);

// The candidates of N from rank `first` to rank `last`, in decreasing order,
// a batch at a time: ranks past the number of candidates are not there, and
// first > last lists nothing. A batch holds at most max_batch values, and
// memory stays about 13 MB however many are listed. Throws
// std::out_of_range when first < 1.
//
//   kthsmooth::lister candidates(n, 1, 10);
//   for (auto batch = candidates.next(); !batch.empty(); batch = candidates.next())
//     for (std::int64_t value : batch) use(value);
//
// Or the candidates of N in a range of values, from hi down to lo:
//
//   kthsmooth::lister between(n, kthsmooth::value_range{1000, 2000});
struct value_range {
  std::int64_t lo, hi;
};

class NUMTOOLS_API lister {
 public:
  static constexpr std::size_t max_batch = std::size_t{1} << 14;

  lister(std::int64_t n, std::int64_t first, std::int64_t last);
  lister(std::int64_t n, value_range values);
  ~lister();
  lister(const lister&) = delete;
  lister& operator=(const lister&) = delete;

  // The next candidates in decreasing order; empty once all are listed. The
  // view stays valid until the next call.
  std::span<const std::int64_t> next();

  // From now on, the candidates in `values` instead of what was left, with
  // the memory already had: allocates nothing after the first call (or the
  // constructor by values). Throws std::bad_alloc when the deep tables
  // (numtools' 3.2 MB for the process) cannot be had.
  void start(value_range values);

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace kthsmooth
