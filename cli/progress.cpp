// The progress line: one reporter thread that wakes every 100 ms on a
// terminal, every 5 s elsewhere, reads the work's counter and writes the
// line, and the writer of messages that keeps them whole lines beside it.
// The line is formed in a buffer on the stack, so drawing it allocates
// nothing. Checked through a pseudo-terminal and a pipe (progress_test).

#include "progress.hpp"

#include <algorithm>
#include <condition_variable>
#include <charconv>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>

#include "platform.hpp"

namespace numtools {

namespace {

// What the reporter and the writers of messages share. It is made in
// static storage, without allocating (a message may be written where
// memory cannot be had), and never destroyed: the reporter may still be
// waiting on it while exit runs after a message.
struct shared_state {
  std::mutex m;
  std::condition_variable changed;
  bool terminal = false;
  std::size_t shown = 0;  // the columns of a line drawn in place, or 0
  bool stopped = false;   // after the process's last message
};
shared_state& shared() {
  alignas(shared_state) static unsigned char storage[sizeof(shared_state)];
  static shared_state* const s = new (storage) shared_state;
  return *s;
}

// The same for end_progress_for_exit, which takes no lock.
std::atomic<bool> line_on_screen{false}, stopped_for_exit{false};

constexpr std::size_t most_columns = 200;

// Clears a line drawn in place: CR, spaces over it, CR.
void clear_line(shared_state& s) noexcept {
  if (s.shown == 0) return;
  char blank[most_columns + 2];
  blank[0] = '\r';
  std::memset(blank + 1, ' ', s.shown);
  blank[s.shown + 1] = '\r';
  platform::write_all(platform::standard_error, {blank, s.shown + 2});
  s.shown = 0;
  line_on_screen = false;
}

int write_message(std::string_view text, bool last) noexcept {
  shared_state& s = shared();
  const std::lock_guard lock(s.m);
  clear_line(s);
  if (last) s.stopped = true;
  return platform::write_all(platform::standard_error, text);
}

// Text formed in line[0, size), cut short where it would not fit.
class line_text {
 public:
  line_text(char* line, std::size_t size) noexcept : at_(line), end_(line + size) {}
  line_text& operator<<(std::string_view s) noexcept {
    const auto n = std::min(s.size(), static_cast<std::size_t>(end_ - at_));
    std::memcpy(at_, s.data(), n);
    at_ += n;
    return *this;
  }
  line_text& operator<<(long long v) noexcept {
    at_ = std::to_chars(at_, end_, v).ptr;  // left as it was where it does not fit
    return *this;
  }
  // v with `decimals` digits after the point.
  line_text& fixed(double v, int decimals) noexcept {
    at_ = std::to_chars(at_, end_, v, std::chars_format::fixed, decimals).ptr;
    return *this;
  }
  // Two digits: 5 as "05".
  line_text& two_digits(long long v) noexcept { return *this << (v < 10 ? "0" : "") << v; }
  char* end() const noexcept { return at_; }

 private:
  char* at_;
  char* end_;
};

// 1234567 as "1.2 M" (with `bytes`, "1.2 MB"): decimal prefixes, one decimal.
void scaled(line_text& out, double v, bool bytes) noexcept {
  constexpr std::string_view prefixes[] = {"", "k", "M", "G", "T", "P", "E"};
  std::size_t p = 0;
  while (v >= 999.95 && p + 1 < std::size(prefixes)) v /= 1000, ++p;
  out.fixed(v, p == 0 ? 0 : 1);
  if (p > 0 || bytes) out << " " << prefixes[p];
  if (bytes) out << "B";
}

// A duration in whole seconds: "42 s", "3 min 05 s", "2 h 07 min".
void duration(line_text& out, double seconds) noexcept {
  const auto s = static_cast<long long>(std::min(seconds, 1e12) + 0.5);
  if (s < 100) {
    out << s << " s";
  } else if (s < 6000) {
    out << s / 60 << " min ";
    out.two_digits(s % 60) << " s";
  } else {
    out << s / 3600 << " h ";
    out.two_digits(s / 60 % 60) << " min";
  }
}

}  // namespace

progress::progress(std::string_view name, bool on, unit what, std::string_view verb, std::int64_t total)
    : name_(name), verb_(verb), on_(on), what_(what), total_(total), start_(std::chrono::steady_clock::now()) {
  if (!on_) return;
  shared_state& s = shared();
  {
    const std::lock_guard lock(s.m);
    s.terminal = platform::is_terminal(platform::standard_error);
  }
  try {
    thread_ = std::thread(&progress::run, this);
  } catch (const std::system_error&) {  // no thread to be had: the last line alone
  }
}

void progress::run() {
  shared_state& s = shared();
  std::unique_lock lock(s.m);
  const auto interval = s.terminal ? std::chrono::milliseconds(100) : std::chrono::milliseconds(5000);
  while (!s.changed.wait_for(lock, interval, [&] { return finishing_; })) draw(false);
}

void progress::finish() {
  if (!on_) return;
  shared_state& s = shared();
  {
    const std::lock_guard lock(s.m);
    finishing_ = true;
  }
  s.changed.notify_all();
  if (thread_.joinable()) thread_.join();
  const std::lock_guard lock(s.m);
  draw(true);
  on_ = false;
}

void progress::draw(bool last) {
  shared_state& s = shared();
  if (s.stopped || stopped_for_exit) return;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  char line[most_columns + 3];
  std::size_t n = 0;
  if (s.terminal) line[n++] = '\r';
  const std::size_t columns = format(line + n, most_columns + 1, done_.load(std::memory_order_relaxed), seconds, last);
  n += columns;
  // Spaces over the rest of a longer line drawn before.
  for (std::size_t c = columns; s.terminal && c < s.shown; ++c) line[n++] = ' ';
  if (!s.terminal || last) line[n++] = '\n';
  platform::write_all(platform::standard_error, {line, n});  // a line that cannot be shown is no error
  s.shown = s.terminal && !last ? std::max(columns, s.shown) : 0;
  line_on_screen = s.shown > 0;
}

std::size_t progress::format(char* line, std::size_t size, std::int64_t done, double seconds,
                             bool last) const noexcept {
  line_text out(line, size);
  const bool bytes = what_ == unit::bytes;
  out << name_ << ": ";
  if (total_ >= 0) {
    const double part = total_ == 0 ? 1 : std::min(1.0, static_cast<double>(done) / static_cast<double>(total_));
    out << static_cast<long long>(part * 100) << "% of ";
    if (bytes) {
      scaled(out, static_cast<double>(total_), true);
    } else {
      out << static_cast<long long>(total_) << " lines";
    }
  } else if (bytes) {
    scaled(out, static_cast<double>(done), true);
  } else {
    out << static_cast<long long>(done) << " lines";
  }
  out << " " << verb_ << ", ";
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  scaled(out, rate, bytes);
  out << (bytes ? "/s" : " lines/s");
  if (last) {
    out << ", in ";
    if (seconds < 100) {
      out.fixed(seconds, 1) << " s";
    } else {
      duration(out, seconds);
    }
  } else if (total_ >= 0 && rate > 0) {
    out << ", ";
    duration(out, static_cast<double>(std::max<std::int64_t>(total_ - done, 0)) / rate);
    out << " left";
  }
  return static_cast<std::size_t>(out.end() - line);
}

int write_standard_error(std::string_view text) noexcept { return write_message(text, false); }

int write_last_standard_error(std::string_view text) noexcept { return write_message(text, true); }

void end_progress_for_exit() noexcept {
  stopped_for_exit = true;
  if (line_on_screen.exchange(false)) platform::write_all(platform::standard_error, "\n");
}

}  // namespace numtools
