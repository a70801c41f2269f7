// kthsmooth: the K-th largest integer M >= 2 whose largest prime factor q is
// below 128 and satisfies q^Omega(M) <= N; their number; and their listing.
// This file holds the library's entry points and the program's reading of
// its input.
//
// The number of candidates >= X needs no enumeration: a walk over the
// prefixes on the boundary of that count finds it (counter.hpp, ending in
// the tables of product_tables.hpp and deep_tables.hpp). The K-th largest
// is the largest X at which the count is still at least K, which a search
// narrows to an interval small enough to list (select.cpp). A listing
// walks down in windows of values, each collected into buckets, sorted and
// handed out (lister.cpp, buckets.hpp).
//
// The walk that takes candidates off a heap one by one in decreasing order
// does work and memory proportional to K; this needs neither, so no frontier
// is kept at all.
//
// Cost: a query is about 6 to 17 counting walks and one listing of at most
// 2^18 candidates (see select.cpp). Memory: about 2 MB for a query (the
// listed interval), 3.2 MB more once for the process at a deep rank (the
// deep tables), and about 9 MB for a listing (its 5 MiB pool and the deep
// tables), whatever N and K; see docs/benchmarks.md for the programs'
// peaks.
// Status: checked against direct factorisation for every N <= 2000 (every
// count, a spread of K, every listing), against the plain heap walk on many
// (N, K) up to N = 2^63 - 1 and K = 2 * 10^5, against a lazy heap walk and
// an earlier search at K up to 3 * 10^8, listings deep at N = 10^18 against
// the query, and on hand-worked cases.

#include "query.hpp"

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

#include "counter.hpp"
#include "reading.hpp"
#include "select.hpp"

namespace kthsmooth {

using detail::counter;
using detail::select;

std::int64_t candidate_count(std::int64_t n) { return n < 2 ? 0 : counter(n).at_least(2); }

std::int64_t count_at_least(std::int64_t n, std::int64_t x) {
  if (n < 2 || x > n) return 0;
  return counter(n).at_least(std::max<std::int64_t>(x, 2));
}

std::int64_t kth_largest(std::int64_t n, std::int64_t k) {
  if (n < 2) throw std::out_of_range(numtools::too_few_candidates(n, 0));
  counter candidates(n);
  const std::int64_t total = candidates.at_least(2);
  if (k < 1) throw std::out_of_range(numtools::rank_below_one(k));
  if (k > total) throw std::out_of_range(numtools::too_few_candidates(n, total));
  return select(candidates, total, k);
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
  counter candidates(n);
  const std::int64_t count = candidates.at_least(2);
  k = std::max<std::int64_t>(k, 1);
  if (k > count) return error{numtools::too_few_candidates(n, count)};
  try {
    return select(candidates, count, k);
  } catch (const std::bad_alloc&) {
    return numtools::out_of_memory();
  }
}

}  // namespace kthsmooth
