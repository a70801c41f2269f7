#pragma once
// kthsmooth's listing on several threads (see parallel_list.cpp). Internal:
// not part of the installed interface.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace kthsmooth {

// How a listing on threads is cut: parts of about `part` ranks, whose
// texts wait in slots of slot_bytes each (at least one line's room).
struct part_sizes {
  std::int64_t part;
  std::size_t slot_bytes;
};

// Writes the candidates of N of ranks first to last (1 <= first <= last <=
// their count) to fd, one a line in decreasing order, using up to `threads`
// threads besides the calling one, which writes; fewer when the memory or
// the threads for more cannot be had. Everything is had before a line is
// written. Returns 0; the errno of a failed write (the threads stop, and
// nothing more is written); or -1, having written nothing, when not even
// one thread besides the calling one could be had with its memory. Never
// throws std::bad_alloc. `written`, when given, holds the number of lines
// written so far (for a progress line). `sizes` by default keeps the texts within the
// listing's budget; a test may give parts far longer than their slots,
// which are then handed to the writer a slotful at a time.
int list_on_threads(std::int64_t n, std::int64_t first, std::int64_t last, unsigned threads, int fd,
                    std::atomic<std::int64_t>* written = nullptr, std::optional<part_sizes> sizes = std::nullopt);

}  // namespace kthsmooth
