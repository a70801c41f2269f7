// kthsmooth: the K-th largest integer M >= 2 whose largest prime factor q is
// below 128 and satisfies q^Omega(M) <= N.
//
// Method: best-first walk over a max-heap of records, each standing for one
// candidate. The heap is seeded with every prime power q^e <= N; a popped
// record q^m * R (R a product of smaller primes, smallest at index lim) yields
// the candidates that replace one more copy of q by a prime at index <= lim.
// Candidates leave the heap in strictly decreasing order, each exactly once.
//
// Cost: O(K log(S + 29 K)) time and O(S + 29 K) records of memory, S <= 446
// seeds; candidate_count is O(31 * 63).
// Status: checked against direct factorisation of every M <= N for all
// N <= 2000 and a spread of K, and against the hand-worked table of large N.

#include "kthsmooth.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <queue>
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

// One candidate: val = pr^mult * R, where R holds the replaced copies of pr,
// all primes of index in [lim, index of pr), the smallest at index lim.
struct p {
  std::int64_t pr;
  std::int64_t val;
  std::int64_t mult;
  std::int64_t lim;
  friend bool operator<(const p& x, const p& y) { return x.val < y.val; }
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
  std::priority_queue<p> qu;
  for_each_prime_power(t, n, [&](std::int64_t i, std::int64_t q, std::int64_t e, std::int64_t power) {
    qu.push({q, power, e, i - 1});
  });
  for (std::int64_t popped = 1; popped < k; ++popped) {
    const p top = qu.top();
    qu.pop();
    if (top.mult == 1 || top.lim == 0) continue;
    const std::int64_t d = top.val / top.pr;  // exact: pr divides val
    for (std::int64_t j = 1; j <= top.lim; ++j) {
      qu.push({top.pr, d * t.g[static_cast<std::size_t>(j)], top.mult - 1, j});
    }
  }
  return qu.top().val;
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
