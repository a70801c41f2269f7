/*
 * Tracks, per thread, whether a recoverable scope is alive.
 */
#include "allocation.hpp"

namespace numtools {

namespace {
// A count, not a flag, so that scopes can nest.
thread_local int depth = 0;
}  // namespace

recoverable_allocation::recoverable_allocation() noexcept { ++depth; }
recoverable_allocation::~recoverable_allocation() { --depth; }
bool recoverable_allocation::active() noexcept { return depth > 0; }

}  // namespace numtools
