#pragma once
// kthsmooth's listing on several threads (see parallel_list.cpp). Internal:
// not part of the installed interface.

#include <cstdint>

namespace kthsmooth {

// Writes the candidates of N of ranks first to last (1 <= first <= last <=
// their count) to fd, one a line in decreasing order, using `threads`
// threads besides the calling one, which writes. Returns 0; the errno of a
// failed write (the threads stop, and nothing more is written); ENOMEM when
// memory ran out, with the same effect; or -1, having written nothing, when
// no thread could be started. Throws std::bad_alloc when memory runs out
// before anything is written.
int list_on_threads(std::int64_t n, std::int64_t first, std::int64_t last, unsigned threads, int fd);

}  // namespace kthsmooth
