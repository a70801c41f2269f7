#pragma once
// Work that can be done without: a scope in which a failed allocation is
// recovered from (a thread not started, a smaller buffer) rather than the
// end of the program.

namespace numtools {

// While one is alive on a thread, a failed allocation there throws
// std::bad_alloc as usual, even in a program that otherwise ends at once
// with "out of memory" (cli.hpp's exit_when_out_of_memory asks active()).
class recoverable_allocation {
 public:
  recoverable_allocation() noexcept;
  ~recoverable_allocation();
  recoverable_allocation(const recoverable_allocation&) = delete;
  recoverable_allocation& operator=(const recoverable_allocation&) = delete;
  // Whether one is alive on this thread.
  static bool active() noexcept;
};

}  // namespace numtools
