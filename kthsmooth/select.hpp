#pragma once
// The search for the k-th largest candidate of N by counting alone (see
// select.cpp). Internal: not part of the installed interface.

#include <cstdint>

#include "counter.hpp"

namespace kthsmooth::detail {

// The k-th largest candidate of the counter's N, which has `total`
// candidates; 1 <= k <= total. Deepens the counter for a deep rank, and
// throws std::bad_alloc when the deep tables or the listed interval cannot
// be had.
std::int64_t select(counter& candidates, std::int64_t total, std::int64_t k);

}  // namespace kthsmooth::detail
