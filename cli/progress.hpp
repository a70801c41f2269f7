#pragma once
// The progress line of -P, --progress: one line on standard error saying how
// much of a long piece of work is done, how fast it goes and, where its
// size is known, the time left. A thread samples a counter that the work
// adds to (a relaxed store now and then: a block of input, a batch of
// lines), so that the work pays nothing measurable. On a terminal the line
// is redrawn in place after a CR at most 10 times a second; elsewhere (a
// pipe, a file) a whole line is written every 5 seconds. A last line is
// written when the work ends. Nothing goes to standard output.
//
// Messages on standard error stay whole lines: they go through
// write_standard_error, which first clears a line drawn on a terminal (it
// is drawn again at the next tick), so their bytes are the same with the
// progress line on or off.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <thread>

namespace numtools {

class progress {
 public:
  enum class unit { bytes, lines };
  // The work counts `what` up to `total` (-1: a size not known), and the
  // line says it is `verb` ("read", "written", "answered"). Nothing is shown,
  // and no thread started, unless `on`.
  progress(std::string_view name, bool on, unit what, std::string_view verb, std::int64_t total);
  ~progress() { finish(); }
  progress(const progress&) = delete;
  progress& operator=(const progress&) = delete;

  // Where the work stores how much it has done, or null when the line is
  // off, so that the work need not even store.
  std::atomic<std::int64_t>* counter() noexcept { return on_ ? &done_ : nullptr; }

  // Stops the thread and writes the last line (once; nothing when off or
  // after the process's last message).
  void finish();

  // The line for `done` after `seconds`, into `line` (at most `size` bytes,
  // without a line end): its length. `last` gives the time taken rather
  // than the time left.
  std::size_t format(char* line, std::size_t size, std::int64_t done, double seconds, bool last) const noexcept;

 private:
  void run();
  void draw(bool last);  // with the shared lock held

  std::string_view name_, verb_;
  bool on_;
  unit what_;
  std::int64_t total_;
  std::atomic<std::int64_t> done_{0};
  std::chrono::steady_clock::time_point start_;
  std::thread thread_;
  bool finishing_ = false;  // with the shared lock
};

// Writes `text`, whole lines, to standard error, clearing a progress line
// drawn on a terminal first: 0, or the error number of the failed write.
int write_standard_error(std::string_view text) noexcept;
// The same for the process's last message: no progress line follows it.
int write_last_standard_error(std::string_view text) noexcept;
// Before the out-of-memory line, which must neither lock nor allocate: ends
// a progress line drawn on a terminal with a newline, and no line is drawn
// after it.
void end_progress_for_exit() noexcept;

}  // namespace numtools
