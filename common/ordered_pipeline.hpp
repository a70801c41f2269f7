#pragma once
// The one way numtools shares work among threads: items 0, 1, ..., count - 1
// are produced on worker threads in whatever order they finish, each into
// one of `window` slots, and consumed on the calling thread strictly in
// order; a worker takes item k only once item k - window has been consumed,
// so at most `window` items are held whatever the count. The consumer may
// stop at any item (an error, or an answer settled), and the workers end
// after the item under way. As many workers are started as can be had: one
// whose state or thread cannot be had (no memory for its buffer or stack)
// is done without, and with none the calling thread produces each item
// itself just before consuming it, so the result never depends on how many
// ran. Each worker not had gives up a slot of the window, so that a user
// whose slots come with its workers (the listing: one a worker and one
// more) keeps the two in balance. Used by rootsum's chunks, the listing's
// parts and a batch's lines.
//
// An item may be handed over in pieces, on a worker: hand_over_piece
// publishes the slot's contents as a piece that is not the item's last and
// waits until the consumer released it, and the producer then refills the
// same slot; last_piece() tells the consumer which piece ends its item, and
// only that one's release frees the slot for a later item. So an item of
// any length passes through one slot. With no worker there are no pieces:
// an item produced on the calling thread is whole.
//
// Cost: one lock and one wake-up an item or piece; memory the window's
// items, a cache line each at least, and one state a worker. Checked by the
// threaded tests of all three users and the pieces' own, under
// ThreadSanitizer too, with threads refused by a failing allocator.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "allocation.hpp"

namespace numtools {

template <class Item>
class ordered_pipeline {
 public:
  // `count` items through `window` slots (at least one, at most count).
  ordered_pipeline(std::size_t count, std::size_t window)
      : count_(count),
        asked_(std::max<std::size_t>(window, 1)),
        slots_(std::min(asked_, std::max<std::size_t>(count, 1))),
        window_(slots_.size()) {}
  ~ordered_pipeline() { stop(); }
  ordered_pipeline(const ordered_pipeline&) = delete;
  ordered_pipeline& operator=(const ordered_pipeline&) = delete;

  // The slots' items, for setting them up before start (a buffer each).
  std::vector<Item*> items() {
    std::vector<Item*> all;
    for (slot& s : slots_) all.push_back(&s.item);
    return all;
  }

  // Starts up to `workers` threads. Each has a state of its own, made by
  // make() on this thread, and runs produce(state, k, item) for each item k
  // it takes. A failed allocation in make() or in starting the thread ends
  // the starting, and each of the `workers` not started takes a slot from
  // the window (never below one). No worker begins before all are started,
  // so that the ones made last do not wait for the first to leave this
  // thread's CPU. An exception from produce stops the pipeline: next() then
  // gives nothing. Returns how many workers run.
  template <class Make, class Produce>
  unsigned start(unsigned workers, Make make, Produce produce) {
    // The workers wait for the go under the pipeline's own lock, not on a
    // std::latch: MinGW's GCC 12 waits on atomics through a pool of its
    // own that can miss the wake-up, and the wait then never ends.
    for (unsigned i = 0; i < workers; ++i) {
      try {
        const recoverable_allocation may_fail;
        if (threads_.empty()) threads_.reserve(workers);
        threads_.emplace_back([this, produce, state = make()]() mutable {
          {
            std::unique_lock lock(m_);
            changed_.wait(lock, [this] { return all_started_; });
          }
          work(state, produce);
        });
      } catch (const std::bad_alloc&) {
        break;
      } catch (const std::system_error&) {
        break;
      }
    }
    const std::size_t missing = workers - threads_.size();
    {
      const std::lock_guard lock(m_);
      window_ = std::clamp<std::size_t>(asked_ > missing ? asked_ - missing : 1, 1, slots_.size());
      all_started_ = true;
    }
    changed_.notify_all();
    // Every worker is past the start before start returns.
    for (;;) {
      std::unique_lock lock(m_);
      if (passed_ == threads_.size()) break;
      changed_.wait(lock);
    }
    return static_cast<unsigned>(threads_.size());
  }

  // The next item in order, from the first, or the next piece of it: its
  // worker's, or with no worker running, produced here by
  // produce_here(k, item). Nothing after the last item, or once a worker
  // failed. release() it once consumed.
  template <class ProduceHere>
  Item* next(ProduceHere produce_here) {
    if (consumed_ == count_) return nullptr;
    slot& s = slots_[consumed_ % window_];
    if (threads_.empty()) {
      produce_here(consumed_, s.item);
      return &s.item;
    }
    std::unique_lock lock(m_);
    changed_.wait(lock, [&] { return s.ready || failed_; });
    return s.ready ? &s.item : nullptr;
  }

  // Whether what next() gave is its item's last piece (or the whole item).
  bool last_piece() const { return !slots_[consumed_ % window_].piece; }

  // What next() gave is consumed: the slot goes back to its producer for
  // the item's next piece, or after the last to a later item.
  void release() {
    {
      const std::lock_guard lock(m_);
      slot& s = slots_[consumed_ % window_];
      s.ready = false;
      if (!s.piece) ++consumed_;
      s.piece = false;
    }
    changed_.notify_all();
  }

  // On a worker, within produce(state, k, item): item k's contents so far
  // go to the consumer as a piece that is not the item's last; returns once
  // the consumer released it and the slot may be refilled, or false when
  // the pipeline stopped (produce should then return).
  bool hand_over_piece(std::size_t k) {
    slot& s = slots_[k % window_];
    std::unique_lock lock(m_);
    s.ready = s.piece = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !s.ready || stopped_; });
    return !stopped_;
  }

  // No further item is wanted: the workers end after the one under way,
  // and are joined.
  void stop() {
    {
      const std::lock_guard lock(m_);
      stopped_ = true;
    }
    changed_.notify_all();
    threads_.clear();
  }

  // Whether a worker's produce threw.
  bool failed() const {
    const std::lock_guard lock(m_);
    return failed_;
  }

 private:
  // A cache line each at least: a worker may write its item as it goes (the
  // listing's text length), and slots sharing a line slow each other's
  // workers (bench/kthsmooth.sh --list on 8 threads).
  struct alignas(64) slot {
    Item item{};
    bool ready = false;  // for the consumer
    bool piece = false;  // and not the item's last piece
  };

  template <class State, class Produce>
  void work(State& state, Produce& produce) {
    {
      const std::lock_guard lock(m_);
      ++passed_;
    }
    changed_.notify_all();
    for (;;) {
      std::size_t k;
      {
        std::unique_lock lock(m_);
        changed_.wait(lock, [&] { return stopped_ || next_ < consumed_ + window_; });
        if (stopped_ || next_ == count_) return;
        k = next_++;
      }
      slot& s = slots_[k % window_];
      try {
        produce(state, k, s.item);
      } catch (...) {
        {
          const std::lock_guard lock(m_);
          failed_ = stopped_ = true;
        }
        changed_.notify_all();
        return;
      }
      {
        const std::lock_guard lock(m_);
        s.ready = true;
      }
      changed_.notify_all();
    }
  }

  const std::size_t count_, asked_;  // items, and the window asked for
  std::vector<slot> slots_;
  std::size_t window_;  // the slots in use: fewer when workers are missing
  mutable std::mutex m_;
  std::condition_variable changed_;
  std::size_t next_ = 0;      // the next item a worker takes
  std::size_t consumed_ = 0;  // items released by the consumer
  std::size_t passed_ = 0;    // workers past the start
  bool all_started_ = false;  // every worker is started: they may begin
  bool stopped_ = false, failed_ = false;
  std::vector<std::jthread> threads_;  // last: joined before the rest goes
};

}  // namespace numtools
