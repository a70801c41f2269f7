// kthsmooth's listing on several threads: ranks FIRST to LAST of N as
// decimal lines, byte for byte what one lister writes.
//
// The values from the candidate of rank FIRST down to that of rank LAST are
// cut into parts of about `part` candidates each: the count of candidates
// >= x is taken at up to 1,024 points spaced evenly in log x, about one for
// every four parts (each count a walk with the deep tables, about 2e6
// instructions, spread over the threads), and each part's lower end is
// interpolated in log x between the two points whose counts straddle its
// rank. The threads then take the parts in order, each listing its part
// with its own lister moved to the part's values and formatting it into a
// text, while the calling thread writes the texts in order. A part's text
// waits in one of threads + 1 slots until it is written. Everything is had
// before a line is written.
//
// Cost: the listing's work, about 1.4 times its CPU on one thread (as many
// instructions, but each part's text goes through memory rather than a
// small buffer), and the counts at the points, spread over the threads;
// the writing on the calling thread. At N = 10^18 to /dev/null, 8 threads
// take about a fifth of the wall time of one. Memory: the slots, within
// 8 MB a thread, and each thread's lister (its pool is touched only as far
// as a part fills it). Status: checked byte for byte against one lister at
// N = 10^12, 10^15, 10^18 and 2^63 - 1 with four threads, against a failed
// write and a reader gone (kthsmooth_test), and against a failing malloc
// through the program (reading_test).

#include "parallel_list.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "allocation.hpp"
#include "decimal.hpp"
#include "platform.hpp"
#include "counter.hpp"
#include "numtools/kthsmooth.hpp"

namespace kthsmooth {

namespace {

// Runs work() on `threads` threads, one of them the calling thread, each in
// a scope where a failed allocation throws; true unless one threw
// std::bad_alloc.
template <class Work>
bool on_threads(unsigned threads, const Work& work) {
  std::atomic<bool> failed{false};
  const auto run = [&] {
    const numtools::recoverable_allocation scope;
    try {
      work();
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  };
  std::vector<std::thread> pool;
  try {
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(run);
  } catch (...) {  // a thread that cannot be had: the others do its share
  }
  run();
  for (auto& thread : pool) thread.join();
  return !failed;
}

// The parts' lower ends, from the top: part k lists [ends[k + 1], ends[k] - 1],
// with ends[0] = top + 1 and the last end = bottom; top and bottom are the
// candidates of ranks first and last.
std::vector<std::int64_t> part_ends(std::int64_t n, std::int64_t first, std::int64_t last, std::int64_t top,
                                    std::int64_t bottom, std::int64_t part, unsigned threads) {
  // The points, spaced evenly in log x from top to bottom, and the count of
  // candidates >= each (points[0] = top has `first` of them); one point for
  // every four parts or so: with fewer, on two threads at
  // N = 2^63 - 1 (32 points), the parts came out up to several times their
  // aim, and a thread on a long one held the others up.
  const auto spaces = static_cast<int>(std::clamp<std::int64_t>((last - first) / part / 4, 32, 1024));
  std::vector<std::int64_t> points(static_cast<std::size_t>(spaces) + 1), counts(points.size());
  const double log_top = std::log(static_cast<double>(top)), log_bottom = std::log(static_cast<double>(bottom));
  for (int i = 0; i <= spaces; ++i) {
    const double x = std::exp(log_top + (log_bottom - log_top) * i / spaces);
    points[static_cast<std::size_t>(i)] = std::clamp(static_cast<std::int64_t>(x), bottom, top);
  }
  points.front() = top, points.back() = bottom;
  std::atomic<std::size_t> next{0};
  if (!on_threads(threads, [&] {
        detail::counter c(n);
        c.deepen();
        for (std::size_t i = next++; i < points.size(); i = next++) counts[i] = c.at_least(points[i]);
      })) {
    throw std::bad_alloc();
  }
  std::vector<std::int64_t> ends{top + 1};
  std::size_t i = 0;
  for (std::int64_t rank = first - 1 + part; rank < last && ends.back() - 1 > bottom; rank += part) {
    while (i + 1 < points.size() && counts[i + 1] <= rank) ++i;
    if (i + 1 == points.size()) break;
    // counts[i] <= rank < counts[i + 1]: where between the two points the
    // count reaches rank, taking log x to fall evenly with the count.
    const double f = static_cast<double>(rank - counts[i]) / static_cast<double>(counts[i + 1] - counts[i]);
    const double at =
        std::log(static_cast<double>(points[i])) * (1 - f) + std::log(static_cast<double>(points[i + 1])) * f;
    ends.push_back(std::clamp(static_cast<std::int64_t>(std::exp(at)), bottom + 1, ends.back() - 1));
  }
  ends.push_back(bottom);
  return ends;
}

// A part's lines, in a buffer that keeps its size from part to part.
struct text {
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0, used = 0;
  bool ready = false;

  void lines(std::span<const std::int64_t> values, numtools::leading_digits& leading) {
    using numtools::line_room;
    if (capacity - used < values.size() * line_room) {
      const std::size_t grown = std::max(capacity + capacity / 2, used + values.size() * line_room);
      auto larger = std::make_unique_for_overwrite<char[]>(grown);
      std::copy_n(bytes.get(), used, larger.get());
      bytes = std::move(larger), capacity = grown;
    }
    used = static_cast<std::size_t>(numtools::write_lines(bytes.get() + used, values, leading) - bytes.get());
  }
};

}  // namespace

int list_on_threads(std::int64_t n, std::int64_t first, std::int64_t last, unsigned threads, int fd) {
  const std::int64_t top = kth_largest(n, first), bottom = kth_largest(n, last);
  const std::int64_t total = last - first + 1;
  // Each part's window costs a walk over its boundary, about 4e6
  // instructions deep in the list, so parts are as long as memory allows:
  // the threads + 1 texts, of about 20 bytes a line, within 8 MB a thread.
  // At N = 2^63 - 1 on two threads, parts of 6 MB a thread in threads + 2
  // slots took 1.7 times the CPU of one thread, and these about 1.35.
  const std::int64_t most = (std::int64_t{8} << 20) * threads / (threads + 1) / 20;
  const std::int64_t part = std::clamp<std::int64_t>(total / (8 * std::int64_t{threads}), 1 << 12, most);
  const std::vector<std::int64_t> ends = part_ends(n, first, last, top, bottom, part, threads);
  const std::size_t parts = ends.size() - 1;

  // Everything the threads use is had here, before a line is written, so
  // that memory running out later cannot cut the listing short: a thread
  // whose lister cannot be had is not started, and a text grows only for a
  // part of more than twice its expected lines.
  std::vector<text> slots(std::size_t{threads} + 1);
  for (text& t : slots) {
    t.capacity = 2 * static_cast<std::size_t>(part) * 25;
    t.bytes = std::make_unique_for_overwrite<char[]>(t.capacity);
  }
  std::vector<std::unique_ptr<lister>> listers;
  {
    const numtools::recoverable_allocation scope;
    try {
      for (unsigned t = 0; t < threads; ++t) listers.push_back(std::make_unique<lister>(n, value_range{1, 0}));
    } catch (const std::bad_alloc&) {  // fewer threads
    }
  }
  std::mutex m;
  std::condition_variable changed;
  std::size_t written = 0;  // parts written, and so the first not yet written
  std::atomic<std::size_t> next{0};
  bool stop = false;  // a write failed: the threads leave off
  int err = 0;
  std::atomic<bool> failed{false};
  // The writer, on the calling thread once the listing threads are started.
  const auto write_all_parts = [&] {
    for (std::size_t k = 0; k < parts; ++k) {
      text& t = slots[k % slots.size()];
      std::unique_lock lock(m);
      changed.wait(lock, [&] { return t.ready || stop; });
      if (stop) return;
      lock.unlock();
      const int e = numtools::platform::write_all(fd, {t.bytes.get(), t.used});
      lock.lock();
      t.used = 0, t.ready = false, written = k + 1;
      if (e != 0) err = e, stop = true;
      changed.notify_all();
      if (stop) return;
    }
  };
  const auto list_parts = [&](lister& candidates) {
    const numtools::recoverable_allocation scope;
    try {
      for (std::size_t k = next++; k < parts; k = next++) {
        text& t = slots[k % slots.size()];
        {
          std::unique_lock lock(m);
          changed.wait(lock, [&] { return k < written + slots.size() || stop; });
          if (stop) return;
        }
        candidates.start(value_range{ends[k + 1], ends[k] - 1});
        numtools::leading_digits leading;
        for (auto batch = candidates.next(); !batch.empty(); batch = candidates.next()) t.lines(batch, leading);
        std::lock_guard lock(m);
        t.ready = true;
        changed.notify_all();
      }
    } catch (const std::bad_alloc&) {
      std::lock_guard lock(m);
      failed = true, stop = true;
      changed.notify_all();
    }
  };
  // The listing threads, and the writing on this one.
  std::vector<std::thread> pool;
  {
    const numtools::recoverable_allocation scope;
    try {
      for (auto& candidates : listers) pool.emplace_back(list_parts, std::ref(*candidates));
    } catch (...) {  // threads that cannot be had: the others take their parts
    }
  }
  if (pool.empty()) return -1;  // nothing is written yet
  write_all_parts();
  {
    std::lock_guard lock(m);
    stop = true;
    changed.notify_all();
  }
  for (auto& thread : pool) thread.join();
  if (failed) return ENOMEM;
  return err;
}

}  // namespace kthsmooth
