#pragma once
// Reference model of kthsmooth: the heap walk in its plain form, where every
// popped record pushes all its successors at once into a binary max-heap of
// 32-byte records. Slow and memory-hungry at large K; kept to check the
// program against and to measure it by.

#include <cstdint>

namespace kthsmooth_model {

// The k-th largest candidate of n; requires n >= 2 and 1 <= k <= the number
// of candidates.
std::int64_t kth_largest(std::int64_t n, std::int64_t k);

}  // namespace kthsmooth_model
