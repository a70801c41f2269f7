// kthsmooth's listing on several threads: ranks FIRST to LAST of N as
// decimal lines, byte for byte what one lister writes.
//
// The values from the candidate of rank FIRST down to that of rank LAST are
// cut into parts of about `part` candidates each, and the parts are the
// items of the ordered pipeline (ordered_pipeline.hpp), which starts, joins
// and steps down the threads. Every thread first takes the count of
// candidates >= x at some of up to 1,024 points spaced evenly in log x,
// about one for every four parts (each count a walk with the deep tables,
// about 1e6 instructions): a worker before its first part, the calling
// thread before it writes. The calling thread then interpolates each part's
// lower end in log x between the two points whose counts straddle its rank.
// The workers take the parts in order, each listing its part with its own
// lister moved to the part's values and formatting it into a text, while
// the calling thread writes the texts in order. A part's text waits in one
// of the window's slots, one a worker started and one more, until it is
// written; a part longer than its slot holds is handed to the writer a
// slotful at a time, as pieces of its item, once the parts before it are
// written.
//
// Memory: the slots share text_budget, 8 MiB a thread up to it, so that the
// texts stay within it on any number of threads and the parts shrink as
// threads grow past 12; then each thread's lister, whose pool is touched
// only as far as a part fills it. Everything is had before a line is
// written and nothing is allocated after. Each worker's slot and lister are
// made just before it is started, and the listing goes on with as many as
// were had: fewer where memory is short, and where not even one can be had
// the caller's one lister lists instead (not the pipeline's calling thread:
// that would need a lister and a slot beside the one lister's, and a part
// of any length whole in its slot, as no piece can be handed over to the
// thread producing it). So memory running short gives the same bytes or
// nothing, never a listing cut short. No thread is started unless the
// listing goes on, so none leaves a stack behind.
//
// Cost: the listing's work, 1.3 to 1.5 times its CPU on one thread on 8 to
// 15 threads at N = 10^18 (as many instructions, but each part's text goes
// through memory rather than a small buffer, and each part costs a walk
// over its boundary, about 2.4e6 instructions), and the counts at the
// points, spread over the threads; the writing on the calling thread. At
// N = 10^18 to /dev/null, 8 threads take about a fifth of the wall time of
// one. Status: checked byte for byte against one lister at N = 10^12,
// 10^15, 10^18 and 2^63 - 1 with four threads, and with parts far longer
// than their slots, against a failed write and a reader gone
// (kthsmooth_test), and through the program against a failing malloc and
// against address-space limits on several threads (reading_test).

#include "parallel_list.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "allocation.hpp"
#include "counter.hpp"
#include "decimal.hpp"
#include "numtools/kthsmooth.hpp"
#include "ordered_pipeline.hpp"
#include "platform.hpp"

namespace kthsmooth {

namespace {

// The bytes the slots' texts may take on `threads` threads: 8 MiB a thread,
// and at most 96 MiB whatever their number, so that a listing's memory is
// bounded on any machine. A smaller budget means shorter parts, each of
// which costs a walk over its boundary (bench/kthsmooth.sh --list).
constexpr std::size_t text_per_thread = std::size_t{8} << 20, text_budget = std::size_t{96} << 20;

// Where the values are cut into parts: the count of candidates >= x at
// points spaced evenly in log x from top to bottom, taken by every thread
// of the listing, and then the parts' lower ends, interpolated between
// them. All its memory is had when it is made.
class part_plan {
 public:
  // Ranks first to last, from the candidate top down to bottom, in parts of
  // about `part` ranks.
  struct shape {
    std::int64_t first, last, top, bottom, part;
  };

  explicit part_plan(const shape& s) : s_(s) {
    const auto [first, last, top, bottom, part] = s;
    // One point for every four parts or so (points[0] = top has `first`
    // candidates >= it): with fewer, on two threads at N = 2^63 - 1 (32
    // points), the parts came out up to several times their aim, and a
    // thread on a long one held the others up.
    const auto spaces = static_cast<int>(std::clamp<std::int64_t>((last - first) / part / 4, 32, 1024));
    points_.resize(static_cast<std::size_t>(spaces) + 1);
    counts_.resize(points_.size());
    const double log_top = std::log(static_cast<double>(top)), log_bottom = std::log(static_cast<double>(bottom));
    for (int i = 0; i <= spaces; ++i) {
      const double x = std::exp(log_top + (log_bottom - log_top) * i / spaces);
      points_[static_cast<std::size_t>(i)] = std::clamp(static_cast<std::int64_t>(x), bottom, top);
    }
    points_.front() = top, points_.back() = bottom;
    // A part for each `part` ranks, and the two ends.
    ends_.reserve(static_cast<std::size_t>((last - first) / part) + 3);
  }

  // The most parts there may be: a part for each `part` ranks, and one.
  std::size_t most_parts() const { return ends_.capacity() - 1; }

  // Counts at the points not yet taken, with a counter of N on this
  // thread's stack whose deep tables the listers have built already (so
  // nothing is allocated), until none is left.
  void count(std::int64_t n) {
    detail::counter c(n);
    c.deepen();
    for (std::size_t i = next_++; i < points_.size(); i = next_++) counts_[i] = c.at_least(points_[i]), ++counted_;
    const std::lock_guard lock(m_);
    if (counted_ == points_.size()) changed_.notify_all();
  }

  // Once every point is counted (waiting for the threads still counting):
  // the parts' lower ends, from the top. Part k lists [ends[k + 1],
  // ends[k] - 1], with ends[0] = top + 1 and the last end = bottom.
  void cut() {
    {
      std::unique_lock lock(m_);
      changed_.wait(lock, [&] { return counted_ == points_.size(); });
    }
    cut_ends();
    {
      const std::lock_guard lock(m_);
      cut_ = true;
    }
    changed_.notify_all();
  }
  void wait_for_cut() {
    std::unique_lock lock(m_);
    changed_.wait(lock, [&] { return cut_; });
  }
  std::size_t parts() const { return ends_.size() - 1; }
  value_range part(std::size_t k) const { return {ends_[k + 1], ends_[k] - 1}; }

 private:
  void cut_ends() {
    ends_.push_back(s_.top + 1);
    std::size_t i = 0;
    for (std::int64_t rank = s_.first - 1 + s_.part; rank < s_.last && ends_.back() - 1 > s_.bottom; rank += s_.part) {
      while (i + 1 < points_.size() && counts_[i + 1] <= rank) ++i;
      if (i + 1 == points_.size()) break;
      // counts[i] <= rank < counts[i + 1]: where between the two points the
      // count reaches rank, taking log x to fall evenly with the count.
      const double f = static_cast<double>(rank - counts_[i]) / static_cast<double>(counts_[i + 1] - counts_[i]);
      const double at =
          std::log(static_cast<double>(points_[i])) * (1 - f) + std::log(static_cast<double>(points_[i + 1])) * f;
      ends_.push_back(std::clamp(static_cast<std::int64_t>(std::exp(at)), s_.bottom + 1, ends_.back() - 1));
    }
    ends_.push_back(s_.bottom);
  }

  shape s_;
  std::vector<std::int64_t> points_, counts_, ends_;
  std::atomic<std::size_t> next_{0}, counted_{0};
  std::mutex m_;
  std::condition_variable changed_;  // every point counted; the parts cut
  bool cut_ = false;
};

// A slot: a buffer of a fixed size, kept from part to part, and the lines
// of a part, or as many of them as it holds, in bytes [0, used): `lines` of
// them, for the progress line.
struct text {
  std::unique_ptr<char[]> bytes;
  std::size_t used = 0;
  std::int64_t lines = 0;
};

// A listing thread's state: its lister, and whether it has taken its share
// of the counts at the plan's points.
struct listing_thread {
  std::unique_ptr<lister> candidates;
  bool counted = false;
};

// The listing on the ordered pipeline: part k is item k, listed by a worker
// into slot k % window and handed to the writer, a slotful at a time when
// it is longer. Before its first part every worker takes its share of the
// counts at the plan's points, and waits for the writer's cut.
class part_lister {
 public:
  using pipeline = numtools::ordered_pipeline<text>;
  part_lister(std::int64_t n, part_plan& plan, std::size_t slot_bytes, pipeline& parts)
      : n_(n), plan_(plan), slot_bytes_(slot_bytes), parts_(parts) {}

  // Part k into t on a worker. Items past the plan's last part are empty.
  void list(listing_thread& self, std::size_t k, text& t) noexcept {
    if (!self.counted) {
      self.counted = true;
      plan_.count(n_);
      plan_.wait_for_cut();
    }
    t.used = 0, t.lines = 0;
    if (k >= plan_.parts()) return;
    lister& candidates = *self.candidates;
    candidates.start(plan_.part(k));
    numtools::leading_digits leading;
    for (auto batch = candidates.next(); !batch.empty(); batch = candidates.next()) {
      while (!batch.empty()) {
        const std::size_t room = (slot_bytes_ - t.used) / numtools::line_room;
        if (room == 0) {
          if (!parts_.hand_over_piece(k)) return;
          t.used = 0, t.lines = 0;
          continue;
        }
        const auto run = batch.first(std::min(batch.size(), room));
        t.used = static_cast<std::size_t>(numtools::write_lines(t.bytes.get() + t.used, run, leading) - t.bytes.get());
        t.lines += static_cast<std::int64_t>(run.size());
        batch = batch.subspan(run.size());
      }
    }
  }

  // The writer, on the calling thread once the workers run: its share of
  // the counts, the cut, and then every part's lines in order, their number
  // stored in `written` (when given) after each piece. 0, or the errno of
  // the write that failed.
  int write(int fd, std::atomic<std::int64_t>* written) {
    plan_.count(n_);
    plan_.cut();
    std::int64_t lines = 0;
    for (std::size_t k = 0; k < plan_.parts();) {
      // With workers running, next() never produces here.
      const text* t = parts_.next([](std::size_t, text&) {});
      const int e = numtools::platform::write_all(fd, {t->bytes.get(), t->used});
      if (written != nullptr) written->store(lines += t->lines, std::memory_order_relaxed);
      if (parts_.last_piece()) ++k;
      parts_.release();
      if (e != 0) return e;
    }
    return 0;
  }

 private:
  std::int64_t n_;
  part_plan& plan_;
  std::size_t slot_bytes_;
  pipeline& parts_;
};

// The listing on up to `threads` workers of the ordered pipeline. Each
// worker brings its slot and its lister, made before it is started, and
// the window is the workers started and one more slot, the writer's, which
// is had first. Everything is had before the first line is written, and a
// worker that has started never fails: -1, with nothing written and no
// thread started, when not even one could be had; otherwise what the
// writer returned. Throws std::bad_alloc, likewise, when the plan, the
// pipeline or the writer's slot cannot be had.
int list_parts(std::int64_t n, const part_plan::shape& shape, unsigned threads, std::size_t slot_bytes, int fd,
               std::atomic<std::int64_t>* written) {
  part_plan plan(shape);
  part_lister::pipeline parts(plan.most_parts(), std::size_t{threads} + 1);
  const std::vector<text*> slots = parts.items();
  slots[0]->bytes = std::make_unique_for_overwrite<char[]>(slot_bytes);
  part_lister listing(n, plan, slot_bytes, parts);
  std::size_t made = 0;
  const auto make = [&] {
    // A worker past the slots (a listing of few parts) brings none.
    if (++made < slots.size()) slots[made]->bytes = std::make_unique_for_overwrite<char[]>(slot_bytes);
    return listing_thread{std::make_unique<lister>(n, value_range{1, 0})};
  };
  const unsigned started =
      parts.start(threads, make, [&](listing_thread& self, std::size_t k, text& t) { listing.list(self, k, t); });
  if (started == 0) return -1;
  // A slot whose lister or thread could not be had is outside the window.
  for (std::size_t i = std::size_t{started} + 1; i < slots.size(); ++i) slots[i]->bytes.reset();
  const int err = listing.write(fd, written);
  // The workers end and are joined here, while the listing they call is
  // alive: after a failed write some are still under way.
  parts.stop();
  return err;
}

int decimal_length(std::int64_t x) {
  int digits = 1;
  for (; x >= 10; x /= 10) ++digits;
  return digits;
}

// Each part's window costs a walk over its boundary, so parts are as long
// as the slots allow: at its aim a part's lines, none longer than the
// top's, fill nine tenths of a slot (the parts came within a few percent of
// their aim at N = 10^15, 10^18 and 2^63 - 1), and a longer part is handed
// over a slotful at a time. A short listing's parts need less.
part_sizes sizes_for(std::int64_t first, std::int64_t last, std::int64_t top, unsigned threads) {
  const std::size_t slot_bytes = std::min(text_per_thread * threads, text_budget) / (threads + 1);
  const auto line_bytes = static_cast<std::size_t>(decimal_length(top) + 1);
  const auto most = static_cast<std::int64_t>(slot_bytes / 10 * 9 / line_bytes);
  const std::int64_t part = std::clamp<std::int64_t>((last - first + 1) / (8 * std::int64_t{threads}),
                                                     std::min<std::int64_t>(1 << 12, most), most);
  return {part, std::min(slot_bytes, static_cast<std::size_t>(part) * line_bytes / 9 * 10 + numtools::line_room)};
}

}  // namespace

int list_on_threads(std::int64_t n, std::int64_t first, std::int64_t last, unsigned threads, int fd,
                    std::atomic<std::int64_t>* written, std::optional<part_sizes> sizes) {
  // Here a failed allocation throws: whatever cannot be had is done
  // without, and nothing is allocated once a line is written.
  const numtools::recoverable_allocation scope;
  try {
    const std::int64_t top = kth_largest(n, first), bottom = kth_largest(n, last);
    const part_sizes s = sizes ? *sizes : sizes_for(first, last, top, threads);
    return list_parts(n, {first, last, top, bottom, s.part}, threads, std::max(s.slot_bytes, numtools::line_room), fd,
                      written);
  } catch (const std::bad_alloc&) {  // the ranks' candidates, the plan or the writer's slot
  }
  return -1;
}

}  // namespace kthsmooth
