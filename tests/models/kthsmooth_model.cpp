#include "kthsmooth_model.hpp"

#include <queue>
#include <vector>

namespace kthsmooth_model {

namespace {

struct p {
  std::int64_t pr;    // the largest prime factor
  std::int64_t val;   // the candidate
  std::int64_t mult;  // copies of pr left
  std::int64_t lim;   // the largest prime that may replace a copy is g[lim]
  friend bool operator<(const p& x, const p& y) { return x.val < y.val; }
};

// The primes below 128 by trial division, indexed from 1 (g[0] is unused).
std::vector<std::int64_t> primes_below_128() {
  std::vector<std::int64_t> g{0};
  for (std::int64_t x = 2; x < 128; ++x) {
    bool prime = true;
    for (std::int64_t d = 2; d < x; ++d) {
      if (x % d == 0) prime = false;
    }
    if (prime) g.push_back(x);
  }
  return g;
}

}  // namespace

std::int64_t kth_largest(std::int64_t n, std::int64_t k) {
  const std::vector<std::int64_t> primes = primes_below_128();
  const auto count = static_cast<std::int64_t>(primes.size()) - 1;
  const auto g = [&](std::int64_t i) { return primes[static_cast<std::size_t>(i)]; };
  std::priority_queue<p> qu;
  for (std::int64_t i = 1; i <= count && g(i) <= n; ++i) {
    std::int64_t power = g(i);
    for (std::int64_t e = 1;; ++e) {
      qu.push({g(i), power, e, i - 1});
      if (power > n / g(i)) break;
      power *= g(i);
    }
  }
  for (std::int64_t popped = 1; popped < k; ++popped) {
    const p top = qu.top();
    qu.pop();
    if (top.mult == 1 || top.lim == 0) continue;
    const std::int64_t d = top.val / top.pr;
    for (std::int64_t j = 1; j <= top.lim; ++j) qu.push({top.pr, d * g(j), top.mult - 1, j});
  }
  return qu.top().val;
}

}  // namespace kthsmooth_model
