// rootsum on a regular file with several threads: the values after the count
// are split into chunks of bytes, each holding the tokens that start in it
// (a token cut by the chunk's start belongs to the chunk before); threads
// take chunks in order and scan each with its own positional reader, and the
// main thread combines the results in input order. So the count bounds the
// values wherever the count-th falls (that chunk is scanned again up to it,
// which also finds the end of the count-th value for the file offset,
// unless the count-th is the chunk's last value, whose end it records),
// the error is the one for the first bad token in input order, exactly as on
// one thread, and the answer does not depend on the number of threads.
// The file offset is left where one thread leaves it: just after the
// count-th value, at the start of the bad token, or at the end of a file
// that holds too few values. Chunks past the one where the answer is settled
// are not started, and no thread runs more than a window of chunks ahead of
// the combining, so the results held are a few a thread.
//
// Cost: the single-threaded scan divided among the threads; memory one
// 128 KiB reader buffer a thread and a few words for each chunk of the
// window, whatever the size of the file (nothing is mapped or read whole).
// A thread whose buffer or stack cannot be had is not started; with none,
// the main thread scans every chunk. Status: compared with the streaming
// path on random files, with small chunks and 1 to 8 threads, bad tokens
// before and after the count, early ends and the offset each leaves; sparse
// files up to 2^63 - 1 bytes in bounded memory.

#include "parallel.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "ordered_pipeline.hpp"
#include "platform.hpp"
#include "reading.hpp"
#include "scan.hpp"

namespace rootsum {

namespace {

struct chunk_result {
  tally t;
  bool failed = false;
  bool bad = false;                  // the failure is a bad token (placed at `end`), not a read error
  numtools::error why;               // when failed: without the place
  std::int64_t end = -1;             // in the file: just after the last token taken, or where the failure is
  std::int64_t last_value_end = -1;  // in the file: just after the last value taken; -1 with none
};

// The tokens of the reader's file that start in [from, to), at most `limit`
// values. `first` is where the values start: a chunk after it may begin
// inside a token.
chunk_result scan_range(numtools::token_reader& in, std::int64_t first, std::int64_t from, std::int64_t to,
                        std::int64_t limit) {
  chunk_result r;
  in.reposition(from > first ? from - 1 : from);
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
      if (!in.failure().empty()) {
        r.failed = true, r.bad = in.failed_on_length(), r.why = numtools::reader_failure(in), r.end = in.position();
      }
      break;
    }
    // Only tokens that start before `to`: cut the view after the one under way there.
    std::size_t cut = view.size();
    if (static_cast<std::int64_t>(view.size()) > to - at) {
      cut = static_cast<std::size_t>(to - at);
      if (cut > 0 && !numtools::is_space(view[cut - 1])) {
        while (cut < view.size() && !numtools::is_space(view[cut])) ++cut;
      }
    }
    const std::int64_t values_before = r.t.values;
    const scan_stop stop = scan_fast(view.substr(0, cut), limit, r.t);
    if (r.t.values > values_before) {  // every token before stop.at was taken: the last ends at its last byte
      std::size_t last = stop.at;
      while (numtools::is_space(view[last - 1])) --last;
      r.last_value_end = at + static_cast<std::int64_t>(last);
    }
    in.consume(stop.at);
    r.end = at + static_cast<std::int64_t>(stop.at);
    if (stop.bad) {
      r.failed = r.bad = true;
      r.why = numtools::error{bad_token_message(view, stop.at)};
      break;
    }
    if (cut < view.size()) break;
  }
  return r;
}

// The chunks of the values [first, size), `bytes` each but the last.
struct chunking {
  std::int64_t first, size, bytes;
  std::size_t count() const {
    const std::int64_t span = size - first;
    return static_cast<std::size_t>(span / bytes + (span % bytes != 0));
  }
  // [from, to) of chunk k; written so that no sum passes `size`.
  std::pair<std::int64_t, std::int64_t> bounds(std::size_t k) const {
    const std::int64_t from = first + static_cast<std::int64_t>(k) * bytes;
    return {from, size - from <= bytes ? size : from + bytes};
  }
};

}  // namespace

answer sum_of_file(const std::string& path, unsigned threads, bool counted) {
  const auto file = numtools::platform::open_for_reading(path.c_str());
  if (file.fd < 0) throw std::system_error(file.error, std::generic_category(), numtools::quoted(path));
  const auto result = sum_of_input(file.fd, threads, counted ? counted::yes : counted::no);
  numtools::platform::close(file.fd);
  if (const auto* e = std::get_if<error>(&result)) {
    if (e->what == error::kind::read_failure) throw std::system_error(e->code, std::generic_category(), e->message);
    throw std::invalid_argument(e->message);
  }
  const totals& t = std::get<totals>(result);
  if (t.sum < INT64_MIN || t.sum > INT64_MAX) throw std::overflow_error("the sum is out of the signed 64-bit range");
  return {static_cast<std::int64_t>(t.sum), t.nonpowers};
}

std::variant<totals, error> sum_of_input(int fd, unsigned threads, counted c, std::atomic<std::int64_t>* done) {
  const unsigned cpus = numtools::platform::usable_cpus();
  threads = threads == 0 ? cpus : std::min(threads, cpus);
  if (worth_threads(fd, threads)) return solve_threads(fd, threads, default_chunk_bytes, c, done);
  numtools::platform::widen_pipe(fd);  // the writer of a pipe runs ahead: bench/rootsum.sh, its pipe row
  numtools::token_reader in(fd);
  auto result = solve(in, c, done);
  in.give_back();
  return result;
}

bool worth_threads(int fd, unsigned threads, std::int64_t chunk_bytes) {
  if (threads < 2) return false;
  const auto file = numtools::platform::inspect(fd);
  return file.error == 0 && file.regular && file.position >= 0 && file.size - file.position >= 2 * chunk_bytes;
}

std::variant<totals, error> solve_threads(int fd, unsigned threads, std::int64_t chunk_bytes, counted c,
                                          std::atomic<std::int64_t>* done) {
  const auto file = numtools::platform::inspect(fd);
  if (file.error != 0) return numtools::read_failure(file.error);
  const std::int64_t start = file.position;
  // The main thread's reader: the count, then the chunks it scans itself.
  numtools::token_reader in(fd, start);
  std::int64_t count = INT64_MAX;  // without a count: every value
  if (auto why = read_count(in, c, count)) return std::move(*why);
  const std::int64_t first = in.position();  // where the values start
  if (done != nullptr) done->store(first - start, std::memory_order_relaxed);
  std::int64_t end = first;  // where the file offset is left
  totals total;
  std::optional<error> failure;
  if (count > 0) {
    const std::int64_t size = std::max<std::int64_t>(file.size, first);
    // Some eight chunks a thread, so that none is left with much more work
    // than the others at the end, but none below min_chunk_bytes.
    const chunking chunks{
        first, size, std::min(chunk_bytes, std::max(min_chunk_bytes, (size - first) / (8 * std::int64_t{threads})))};
    const std::size_t n = chunks.count();
    const std::size_t most = std::min<std::size_t>(threads, n);
    // Each worker scans its chunks with a reader of its own; with none, this
    // thread scans each chunk with `in` as it comes to it.
    numtools::ordered_pipeline<chunk_result> pipeline(n, 4 * most);
    const auto scan_chunk = [&](numtools::token_reader& reader, std::size_t k, chunk_result& r) {
      const auto [from, to] = chunks.bounds(k);
      r = scan_range(reader, chunks.first, from, to, count);
    };
    pipeline.start(
        static_cast<unsigned>(most), [&] { return numtools::token_reader(fd, first); }, scan_chunk);
    std::int64_t taken = 0;
    for (std::size_t k = 0; k < n; ++k) {
      chunk_result* got = pipeline.next([&](std::size_t at, chunk_result& here) { scan_chunk(in, at, here); });
      chunk_result r;
      if (got != nullptr) {
        r = std::move(*got);
        pipeline.release();
      } else {
        scan_chunk(in, k, r);  // a worker failed (it cannot, short of memory): this thread goes on alone
      }
      if (done != nullptr) done->store(chunks.bounds(k).second - start, std::memory_order_relaxed);
      if (taken + r.t.values == count) {  // the chunk ends the values, whatever follows them
        total.sum += r.t.sum, total.nonpowers += r.t.nonpowers, taken += r.t.values;
        end = r.last_value_end;
        break;
      }
      if (taken + r.t.values > count) {  // the count-th value is in this chunk: up to it only
        const auto [from, to] = chunks.bounds(k);
        r = scan_range(in, first, from, to, count - taken);
        total.sum += r.t.sum, total.nonpowers += r.t.nonpowers, taken += r.t.values;
        end = r.end;
        break;
      }
      if (r.failed) {
        failure = std::move(r.why);
        if (r.bad) failure->message.insert(0, place(taken + r.t.values + 1, r.end - start));
        end = r.end;
        break;
      }
      total.sum += r.t.sum, total.nonpowers += r.t.nonpowers, taken += r.t.values;
    }
    pipeline.stop();
    if (!failure && taken < count) {
      if (c == counted::yes) failure = error{too_few_values(static_cast<std::int32_t>(count), taken)};
      end = size;  // one thread reads to the end of the input
    }
  }
  // The count-th value may end past its chunk.
  if (done != nullptr)
    done->store(std::max(done->load(std::memory_order_relaxed), end - start), std::memory_order_relaxed);
  numtools::platform::seek_to(fd, end);
  if (failure) return *failure;
  return total;
}

}  // namespace rootsum
