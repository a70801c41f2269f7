#pragma once
// What the kthsmooth tests share: integer powers, and the candidates of N
// found by direct factorisation, the oracle the code is checked against.

#include <cstdint>
#include <vector>

namespace kthsmooth_tests {

inline std::int64_t ipow(std::int64_t base, int exp) {
  std::int64_t r = 1;
  while (exp-- > 0) r *= base;
  return r;
}

// The candidates of N up to `bound` by direct factorisation, largest first.
inline std::vector<std::int64_t> brute_force_candidates(std::int64_t n, std::int64_t bound) {
  std::vector<std::int64_t> found;
  for (std::int64_t m = bound; m >= 2; --m) {
    std::int64_t rest = m, largest = 1;
    int omega = 0;
    for (std::int64_t d = 2; d * d <= rest; ++d) {
      for (; rest % d == 0; rest /= d) largest = d, ++omega;
    }
    if (rest > 1) largest = rest, ++omega;
    if (largest > 127) continue;
    // largest^omega <= n, each step kept within n, whatever its size.
    std::int64_t power = 1;
    int e = 0;
    for (; e < omega && power <= n / largest; ++e) power *= largest;
    if (e == omega) found.push_back(m);
  }
  return found;
}

// All the candidates of N.
inline std::vector<std::int64_t> brute_force_candidates(std::int64_t n) { return brute_force_candidates(n, n); }

}  // namespace kthsmooth_tests
