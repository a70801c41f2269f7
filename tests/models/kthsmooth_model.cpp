#include "kthsmooth_model.hpp"

#include <queue>

#include "kthsmooth.hpp"

namespace kthsmooth_model {

namespace {

struct p {
  std::int64_t pr;    // the largest prime factor
  std::int64_t val;   // the candidate
  std::int64_t mult;  // copies of pr left
  std::int64_t lim;   // the largest prime that may replace a copy is g[lim]
  friend bool operator<(const p& x, const p& y) { return x.val < y.val; }
};

}  // namespace

std::int64_t kth_largest(std::int64_t n, std::int64_t k) {
  const kthsmooth::prime_table t = kthsmooth::fill();
  const auto g = [&](std::int64_t i) { return t.g[static_cast<std::size_t>(i)]; };
  std::priority_queue<p> qu;
  for (std::int64_t i = 1; i <= t.cn && g(i) <= n; ++i) {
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
