#pragma once
// rootsum on a regular file with several threads (see parallel.cpp).

#include <cstdint>
#include <variant>

#include "rootsum.hpp"

namespace rootsum {

// The largest chunk the program uses, and the smallest it makes to give each
// thread several: large enough that a chunk's set-up (a read into a fresh
// buffer) is nothing beside its scan.
constexpr std::int64_t default_chunk_bytes = std::int64_t{4} << 20;
constexpr std::int64_t min_chunk_bytes = std::int64_t{512} << 10;

// Whether fd is a regular file with at least two chunks left from its
// offset, so that threads can share it.
bool worth_threads(int fd, unsigned threads, std::int64_t chunk_bytes = default_chunk_bytes);

// As solve on a reader of fd from its offset, with the values scanned by up
// to `threads` threads in chunks of at most chunk_bytes; the same answer or error,
// and the file offset is left just after the last token used. `done`, when
// given, holds the bytes from the offset to the end of the chunks taken so
// far, in input order.
std::variant<totals, error> solve_threads(int fd, unsigned threads, std::int64_t chunk_bytes = default_chunk_bytes,
                                          counted c = counted::yes, std::atomic<std::int64_t>* done = nullptr);

}  // namespace rootsum
