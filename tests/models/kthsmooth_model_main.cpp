// The reference model as a program, for side-by-side benchmarks: reads N and
// K like kthsmooth (well-formed input only) and prints the answer.

#include <cstdio>

#include "kthsmooth_model.hpp"

int main() {
  long long n = 0, k = 0;
  if (std::scanf("%lld%lld", &n, &k) < 1 || n < 2) return 1;
  std::printf("%lld", static_cast<long long>(kthsmooth_model::kth_largest(n, k < 1 ? 1 : k)));
  return 0;
}
