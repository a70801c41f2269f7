// rootsum on a regular file with several threads: the values after the count
// are split into chunks of bytes, each holding the tokens that start in it
// (a token cut by the chunk's start belongs to the chunk before); threads
// take chunks in order and scan each with its own positional reader, and the
// main thread combines the results in input order. So the count bounds the
// values wherever the count-th falls (that chunk is scanned again up to it,
// which also finds the end of the count-th value for the file offset),
// the error is the one for the first bad token in input order, exactly as on
// one thread, and the answer does not depend on the number of threads.
// Chunks past the one where the answer is settled are not started.
//
// Cost: the single-threaded scan divided among the threads; memory one
// 128 KiB reader buffer a thread and a few words a chunk, whatever the size
// of the file (nothing is mapped or read whole). Status: compared with the
// streaming path on random files, with small chunks and 1 to 8 threads,
// bad tokens before and after the count, and early ends.

#include "parallel.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "cli.hpp"
#include "scan.hpp"

namespace rootsum {

namespace {

struct chunk_result {
  tally t;
  bool failed = false;
  std::string message;    // when failed: a bad token or a read error
  std::int64_t end = -1;  // in the file, just after the last token taken
};

// The tokens of fd that start in [from, to), at most `limit` values. `first`
// is where the values start: a chunk after it may begin inside a token.
chunk_result scan_range(int fd, std::int64_t first, std::int64_t from, std::int64_t to, std::int64_t limit) {
  chunk_result r;
  numtools::token_reader in(fd, from > first ? from - 1 : from);
  if (from > first) {  // skip the rest of a token that began before `from`
    const std::string_view view = in.whole_tokens();
    std::size_t skip = 0;
    while (skip < view.size() && !numtools::is_space(view[skip])) ++skip;
    in.consume(skip);
  }
  while (r.t.values < limit) {
    const std::int64_t at = in.position();
    if (at >= to) break;
    const std::string_view view = in.whole_tokens();
    if (view.empty()) {
      if (!in.failure().empty()) r.failed = true, r.message = in.failure();
      break;
    }
    // Only tokens that start before `to`: cut the view after the one under way there.
    std::size_t cut = view.size();
    if (at + static_cast<std::int64_t>(view.size()) > to) {
      cut = static_cast<std::size_t>(to - at);
      if (cut > 0 && !numtools::is_space(view[cut - 1])) {
        while (cut < view.size() && !numtools::is_space(view[cut])) ++cut;
      }
    }
    const scan_stop stop = scan_fast(view.substr(0, cut), limit, r.t);
    in.consume(stop.at);
    if (stop.bad) {
      r.failed = true;
      r.message = bad_token_message(view, stop.at);
      break;
    }
    r.end = at + static_cast<std::int64_t>(stop.at);
    if (cut < view.size()) break;
  }
  return r;
}

}  // namespace

bool worth_threads(int fd, unsigned threads, std::int64_t chunk_bytes) {
  struct stat st {};
  if (threads < 2 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  return at >= 0 && st.st_size - at >= 2 * chunk_bytes;
}

std::variant<answer, error> solve_threads(int fd, unsigned threads, std::int64_t chunk_bytes) {
  struct stat st {};
  const off_t start = ::lseek(fd, 0, SEEK_CUR);
  if (::fstat(fd, &st) != 0 || start < 0) return error{numtools::read_error(errno)};
  std::int32_t count = 0;
  std::int64_t first = 0;  // where the values start
  {
    numtools::token_reader head(fd, start);
    if (auto why = numtools::read_integer(head, count, "signed 32-bit")) return error{why->empty() ? "missing count" : *why};
    first = head.position();
  }
  std::int64_t end = first;  // where the file offset is left
  tally total;
  std::optional<error> failure;
  if (count > 0) {
    const std::int64_t size = st.st_size;
    // Some eight chunks a thread, so that none is left with much more work
    // than the others at the end, but none below min_chunk_bytes.
    chunk_bytes = std::min(chunk_bytes, std::max(min_chunk_bytes, (size - first) / (8 * std::int64_t{threads})));
    const auto chunks = static_cast<std::size_t>(std::max<std::int64_t>(1, (size - first + chunk_bytes - 1) / chunk_bytes));
    const auto bounds = [&](std::size_t k) {
      return std::pair{first + static_cast<std::int64_t>(k) * chunk_bytes,
                       k + 1 == chunks ? size : first + static_cast<std::int64_t>(k + 1) * chunk_bytes};
    };
    std::vector<chunk_result> results(chunks);
    std::vector<char> done(chunks, 0);
    std::atomic<std::size_t> next{0}, settled{chunks};  // chunks from `settled` on are not needed
    std::mutex m;
    std::condition_variable finished;
    const auto work = [&] {
      for (std::size_t k; (k = next.fetch_add(1)) < settled.load();) {
        const auto [from, to] = bounds(k);
        chunk_result r = scan_range(fd, first, from, to, count);
        const std::lock_guard lock(m);
        results[k] = std::move(r);
        done[k] = 1;
        finished.notify_all();
      }
    };
    std::vector<std::jthread> pool;
    pool.reserve(threads);
    for (unsigned i = 0; i < std::min<std::size_t>(threads, chunks); ++i) {
      try {
        pool.emplace_back(work);
      } catch (const std::system_error&) {  // no room for another thread's stack: go on with fewer
        break;
      }
    }
    if (pool.empty()) work();  // none at all: every chunk on this thread, then the same combining
    std::int64_t taken = 0;
    std::size_t k = 0;
    for (; k < chunks; ++k) {
      chunk_result r;
      {
        std::unique_lock lock(m);
        finished.wait(lock, [&] { return done[k] != 0; });
        r = std::move(results[k]);
      }
      if (taken + r.t.values >= count) {  // the count-th value is in this chunk: up to it only
        const auto [from, to] = bounds(k);
        r = scan_range(fd, first, from, to, count - taken);
        total.sum += r.t.sum, total.nonpowers += r.t.nonpowers, taken += r.t.values;
        end = r.end;
        break;
      }
      if (r.failed) {
        failure = error{r.message};
        break;
      }
      total.sum += r.t.sum, total.nonpowers += r.t.nonpowers, taken += r.t.values;
    }
    settled.store(k + 1);
    pool.clear();  // joins
    if (!failure && taken < count) {
      failure = error{too_few_values(count, taken)};
    }
  }
  ::lseek(fd, static_cast<off_t>(end), SEEK_SET);  // just after the last token used
  if (failure) return *failure;
  return answer{total.sum, total.nonpowers};
}

unsigned usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

}  // namespace rootsum
