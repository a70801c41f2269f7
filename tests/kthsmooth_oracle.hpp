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

// The candidates of N by direct factorisation, largest first.
inline std::vector<std::int64_t> brute_force_candidates(std::int64_t n) {
  std::vector<std::int64_t> found;
  for (std::int64_t m = n; m >= 2; --m) {
    std::int64_t rest = m, largest = 1;
    int omega = 0;
    for (std::int64_t d = 2; d * d <= rest; ++d) {
      for (; rest % d == 0; rest /= d) largest = d, ++omega;
    }
    if (rest > 1) largest = rest, ++omega;
    if (largest > 127) continue;
    std::int64_t power = 1;
    for (int e = 0; e < omega && power <= n; ++e) power *= largest;
    if (power <= n) found.push_back(m);
  }
  return found;
}

}  // namespace kthsmooth_tests
