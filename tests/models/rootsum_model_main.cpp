// The reference model as a program, for side-by-side benchmarks: reads a
// count and the values with scanf, as the plain design does (well-formed
// input only), and prints the sum and the non-power count.

#include <cstdint>
#include <cstdio>

#include "rootsum_model.hpp"

int main() {
  int count = 0;
  if (std::scanf("%d", &count) != 1) return 1;
  long long sum = 0;
  std::int32_t nonpowers = 0;
  for (int i = 0; i < count; ++i) {
    long long value = 0;
    if (std::scanf("%lld", &value) != 1) return 1;
    sum += rootsum_model::power_root(static_cast<std::int32_t>(value), nonpowers);
  }
  std::printf("%lld\n", sum);
  std::fprintf(stderr, "%d nonpowers\n", nonpowers);
  return 0;
}
