// kthsmooth: the K-th largest integer M >= 2 whose largest prime factor q is
// below 128 and satisfies q^Omega(M) <= N.
//
// Method: a best-first walk that takes candidates in strictly decreasing
// order, each exactly once. The frontier is seeded with every prime power
// q^e <= N. A candidate q^m * R (R the smaller primes that replaced copies of
// q, smallest at index lim) has as successors the candidates that replace one
// more copy of q by a prime of index 1..lim; every candidate has exactly one
// such parent, since the replacements insert its smaller primes in
// non-increasing order. Successors are produced lazily: a taken record adds
// only its largest successor (index lim) and, if it is itself a successor,
// its next smaller sibling (index one lower). Both are smaller than it, and
// each successor is still added before any smaller one can be due, so the
// frontier holds at most S + K records instead of S + 29 K.
//
// Cost: O(K) frontier operations, each O(1) amortised (a record is moved at
// most 64 times, about 9 times on average at N = 10^18); memory 16 bytes a
// record, at most S + K records, S <= 446 seeds (4.1 million records, 66 MB,
// at N = 10^18, K = 10^7). candidate_count is O(31 * 63).
// Status: checked against direct factorisation for every N <= 2000 and a
// spread of K, against the heap walk that adds every successor at once on
// many (N, K) up to N = 2^63 - 1 and K = 2 * 10^5, and on hand-worked cases.

#include "kthsmooth.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "cli.hpp"

namespace kthsmooth {

bool ch(std::int64_t x) {
  const double root = std::sqrt(static_cast<double>(x));
  for (std::int32_t i = 2; static_cast<double>(i) <= root; ++i) {
    if (x % i == 0) return false;
  }
  return true;
}

prime_table fill() {
  prime_table t;
  for (std::int64_t j = 2; j <= 128; ++j) {
    if (ch(j)) t.g[static_cast<std::size_t>(++t.cn)] = j;
  }
  return t;
}

namespace {

// C(m, r), exact: after step j the value is C(m - r + j, j).
std::int64_t binomial(std::int64_t m, std::int64_t r) {
  std::int64_t c = 1;
  for (std::int64_t j = 1; j <= r; ++j) c = c * (m - r + j) / j;
  return c;
}

// Calls visit(i, q, e, q^e) for every table prime q = g[i] and exponent e
// with q^e <= n, in ascending i then e. The power is extended only while
// q^e <= n / q, so it never leaves the signed 64-bit range.
template <class Visit>
void for_each_prime_power(const prime_table& t, std::int64_t n, Visit visit) {
  for (std::int64_t i = 1; i <= t.cn; ++i) {
    const std::int64_t q = t.g[static_cast<std::size_t>(i)];
    if (q > n) break;
    std::int64_t power = q;
    for (std::int64_t e = 1;; ++e) {
      visit(i, q, e, power);
      if (power > n / q) break;
      power *= q;
    }
  }
}

// One candidate: val = g[pr]^mult * R, where R is the product of the copies
// of g[pr] replaced so far, primes of index in [lim, pr), the smallest at
// index lim (R = 1 for a seed, whose lim is pr - 1). `sibling` marks a record
// made by a replacement, whose parent may still yield the next smaller
// successor. Indices and counts fit in a byte (pr <= 31, mult <= 62), so a
// record is 16 bytes.
struct p {
  std::int64_t val;
  std::uint8_t pr;
  std::uint8_t mult;
  std::uint8_t lim;
  bool sibling;
};
static_assert(sizeof(p) == 16);

// A max-priority queue for monotone use: every pushed val is below the last
// popped one, and vals are distinct. A radix heap: bucket b holds the records
// whose val differs from the last popped val first in bit b - 1, so a lower
// bucket holds greater vals. A pop takes the lowest non-empty bucket, returns
// its greatest record and spreads the others over strictly lower buckets
// against that new reference: a record moves at most 64 times, and each move
// is a sequential copy.
//
// Buckets are lists of fixed-size chunks from one shared pool, and a bucket
// being spread returns each chunk as soon as it is copied out: memory stays
// at the number of records plus one partly filled chunk a bucket. (With a
// std::vector a bucket, capacities that peaked at different times added up
// to four times the records at K = 10^7; a binary heap of the same records
// was three times slower, its pops missing the cache at every level.)
class frontier {
 public:
  // Requires r.val below every val popped so far.
  void push(const p& r) {
    const auto i = static_cast<unsigned>(std::bit_width(static_cast<std::uint64_t>(r.val ^ last_)));
    bucket& b = buckets_[i];
    if (b.next == b.end) add_chunk(b);
    if (b.top == nullptr || r.val > b.top->val) b.top = b.next;
    *b.next++ = r;
    occupied_ |= std::uint64_t{1} << (i - 1);
  }

  // The record with the greatest val. Requires a non-empty queue.
  p pop() {
    assert(occupied_ != 0);
    const auto i = static_cast<unsigned>(std::countr_zero(occupied_)) + 1;
    bucket source = std::exchange(buckets_[i], bucket{});
    occupied_ &= ~(std::uint64_t{1} << (i - 1));
    const auto end_of = [&](chunk* c) {
      return c == source.chunks.back() ? source.next : c->records.data() + chunk_size;
    };
    const p* top = source.top;
    const p result = *top;
    last_ = result.val;
    for (chunk* c : source.chunks) {
      for (const p *r = c->records.data(), *stop = end_of(c); r != stop; ++r) {
        if (r != top) push(*r);
      }
      free_.push_back(c);  // free at once: the records spread take it next
    }
    source.chunks.clear();  // keeps the list's capacity for the bucket's next use
    source.next = source.end = source.top = nullptr;
    buckets_[i] = std::move(source);
    return result;
  }

 private:
  static constexpr std::size_t chunk_size = 1024;
  struct chunk {
    std::array<p, chunk_size> records;
  };
  struct bucket {
    std::vector<chunk*> chunks;  // all full but the last
    p* next = nullptr;           // the free part of the last chunk
    p* end = nullptr;
    p* top = nullptr;            // the record with the greatest val
  };

  void add_chunk(bucket& b) {
    if (free_.empty()) {
      pool_.push_back(std::make_unique<chunk>());
      free_.push_back(pool_.back().get());
    }
    chunk* c = free_.back();
    free_.pop_back();
    b.chunks.push_back(c);
    b.next = c->records.data();
    b.end = b.next + chunk_size;
  }

  // Bucket 0 would hold last_ itself, which is never pushed again.
  std::array<bucket, 65> buckets_{};
  std::uint64_t occupied_ = 0;  // bit b - 1 set when bucket b is not empty
  std::int64_t last_ = std::numeric_limits<std::int64_t>::max();
  std::vector<std::unique_ptr<chunk>> pool_;  // owns every chunk
  std::vector<chunk*> free_;
};

}  // namespace

std::int64_t candidate_count(std::int64_t n) {
  // A candidate with largest prime g[i] and Omega = e is g[i] times a multiset
  // of e - 1 primes from the first i: C(i + e - 2, e - 1) of them.
  std::int64_t count = 0;
  for_each_prime_power(fill(), n, [&](std::int64_t i, std::int64_t, std::int64_t e, std::int64_t) {
    count += binomial(i + e - 2, e - 1);
  });
  return count;
}

std::int64_t kth_largest(std::int64_t n, std::int64_t k) {
  const prime_table t = fill();
  const auto prime = [&](std::uint8_t index) { return t.g[index]; };
  frontier qu;
  for_each_prime_power(t, n, [&](std::int64_t i, std::int64_t, std::int64_t e, std::int64_t power) {
    qu.push({power, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(e), static_cast<std::uint8_t>(i - 1), false});
  });
  for (std::int64_t popped = 1; popped < k; ++popped) {
    const p top = qu.pop();
    // The largest successor: one more copy of the largest prime replaced by
    // the prime at index lim. (Exact divisions: the divisor is a factor.)
    if (top.mult >= 2 && top.lim >= 1) {
      qu.push({top.val / prime(top.pr) * prime(top.lim), top.pr, static_cast<std::uint8_t>(top.mult - 1), top.lim, true});
    }
    // The next smaller sibling: the prime just inserted, one step lower.
    if (top.sibling && top.lim >= 2) {
      const auto lower = static_cast<std::uint8_t>(top.lim - 1);
      qu.push({top.val / prime(top.lim) * prime(lower), top.pr, top.mult, lower, true});
    }
  }
  return qu.pop().val;
}

std::variant<std::int64_t, error> solve(numtools::token_reader& in) {
  using numtools::parse_status;
  const auto n_token = in.next();
  if (!n_token) {
    return error{in.error() != 0 ? numtools::read_error(in.error()) : "missing N"};
  }
  std::int64_t n = 0;
  if (const auto s = numtools::parse_integer(*n_token, n); s != parse_status::ok) {
    return error{numtools::integer_error(*n_token, s, "signed 64-bit")};
  }
  std::int64_t k = 0;  // a missing K asks for the largest candidate
  if (const auto k_token = in.next()) {
    if (const auto s = numtools::parse_integer(*k_token, k); s != parse_status::ok) {
      return error{numtools::integer_error(*k_token, s, "signed 64-bit")};
    }
  } else if (in.error() != 0) {
    return error{numtools::read_error(in.error())};
  }

  const std::int64_t count = candidate_count(n);
  const std::string for_n = " for N=" + std::to_string(n);
  if (count == 0) return error{"there are no candidates" + for_n};
  k = std::max<std::int64_t>(k, 1);
  if (k > count) {
    return error{count == 1 ? "there is only 1 candidate" + for_n
                            : "there are only " + std::to_string(count) + " candidates" + for_n};
  }
  try {
    return kth_largest(n, k);
  } catch (const std::bad_alloc&) {
    return error{"out of memory"};
  }
}

}  // namespace kthsmooth
