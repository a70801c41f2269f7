// The floor under rootsum's reading of a regular file: only the reads, as
// its threads make them. `pread_floor THREADS < FILE` splits standard input
// into 4 MiB chunks, which THREADS threads take in turn from a shared
// counter, each reading its chunks with pread(2) in 128 KiB pieces into a
// buffer of its own, and prints the number of pieces read. For benchmarks
// only; never installed.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  const long threads = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1;
  struct stat st {};
  if (threads < 1 || threads > 1024 || ::fstat(0, &st) != 0) {
    std::fputs("usage: pread_floor THREADS < FILE\n", stderr);
    return 2;
  }
  constexpr std::int64_t chunk = std::int64_t{4} << 20, piece = std::int64_t{128} << 10;
  const std::int64_t chunks = (st.st_size + chunk - 1) / chunk;
  std::atomic<std::int64_t> next{0}, pieces{0};
  const auto work = [&] {
    std::vector<char> buffer(piece);
    std::int64_t mine = 0;
    for (std::int64_t c = next++; c < chunks; c = next++) {
      for (std::int64_t at = c * chunk; at < std::min(st.st_size, (c + 1) * chunk); at += piece) {
        const ssize_t got = ::pread(0, buffer.data(), static_cast<std::size_t>(piece), at);
        if (got <= 0) break;
        ++mine;
      }
    }
    pieces += mine;
  };
  // As rootsum's, the threads start reading once all are made.
  std::latch made(1);
  std::vector<std::thread> pool;
  for (long t = 1; t < threads; ++t)
    pool.emplace_back([&] {
      made.wait();
      work();
    });
  made.count_down();
  work();
  for (auto& t : pool) t.join();
  std::printf("%lld\n", static_cast<long long>(pieces.load()));
}
