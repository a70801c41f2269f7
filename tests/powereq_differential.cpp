// powereq's software path against the x87, on COUNT random triples of every
// class (powereq_triples.hpp), on THREADS threads; or, with --print, the
// same triples as text, one "a b c" a line, for feeding powereq --batch on
// other targets.
//
//   powereq_differential [--threads N] [--seed S] COUNT
//   powereq_differential --print [--seed S] COUNT
//
// The triples come in blocks of 2^16, block k from the seed S * 2^20 + k,
// so that the same S and COUNT give the same triples on any number of
// threads. Prints the counts by class and the first differences; status 0
// when there are none.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "numtools/powereq.hpp"
#include "powereq_triples.hpp"
#if NUMTOOLS_LONG_DOUBLE_IS_X87
#include "powereq_compare.hpp"
#endif

namespace {

using namespace powereq_testing;

constexpr std::uint64_t block_size = 1 << 16;

struct tally {
  std::uint64_t triples = 0, tokens[token_kinds] = {}, kinds[triple_kinds] = {}, answers[5] = {}, differences = 0;
};

int usage() {
  std::fputs(
      "usage: powereq_differential [--threads N] [--seed S] COUNT\n"
      "       powereq_differential --print [--seed S] COUNT\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool print = false;
  [[maybe_unused]] unsigned threads = std::thread::hardware_concurrency();
  std::uint64_t seed = 1, count = 0;
  bool have_count = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--print") {
      print = true;
    } else if ((a == "--threads" || a == "--seed") && i + 1 < argc) {
      const auto v = std::strtoull(argv[++i], nullptr, 10);
      if (a == "--threads")
        threads = static_cast<unsigned>(v);
      else
        seed = v;
    } else if (!a.empty() && a[0] != '-' && !have_count) {
      count = std::strtoull(a.c_str(), nullptr, 10), have_count = true;
    } else {
      return usage();
    }
  }
  if (!have_count) return usage();
  const std::uint64_t blocks = (count + block_size - 1) / block_size;
  const auto block_length = [&](std::uint64_t b) { return std::min(block_size, count - b * block_size); };
  if (print) {
    for (std::uint64_t b = 0; b < blocks; ++b) {
      triple_source source((seed << 20) + b);
      for (std::uint64_t i = 0; i < block_length(b); ++i) {
        const auto t = source.next();
        std::printf("%s %s %s\n", t[0].c_str(), t[1].c_str(), t[2].c_str());
      }
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
#if NUMTOOLS_LONG_DOUBLE_IS_X87
  std::atomic<std::uint64_t> next_block{0};
  std::mutex lock;
  tally total;
  std::vector<std::string> shown;
  const auto work = [&] {
    tally mine;
    for (std::uint64_t b; (b = next_block++) < blocks;) {
      triple_source source((seed << 20) + b);
      for (std::uint64_t i = 0; i < block_length(b); ++i) {
        const auto t = source.next();
        int answer = 0;
        const std::string difference = compare_paths(t, answer);
        ++mine.triples, ++mine.kinds[static_cast<std::size_t>(source.kind())];
        for (token_kind k : source.kinds_of_tokens()) ++mine.tokens[static_cast<std::size_t>(k)];
        ++mine.answers[answer < 0 ? 4 : answer];  // 0: a token was refused
        if (!difference.empty()) {
          ++mine.differences;
          const std::lock_guard<std::mutex> hold(lock);
          if (shown.size() < 20) shown.push_back(difference);
        }
      }
    }
    const std::lock_guard<std::mutex> hold(lock);
    total.triples += mine.triples, total.differences += mine.differences;
    for (std::size_t k = 0; k < token_kinds; ++k) total.tokens[k] += mine.tokens[k];
    for (std::size_t k = 0; k < triple_kinds; ++k) total.kinds[k] += mine.kinds[k];
    for (std::size_t k = 0; k < 5; ++k) total.answers[k] += mine.answers[k];
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < std::max(threads, 1u); ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  std::printf("triples %llu, differences %llu\n", static_cast<unsigned long long>(total.triples),
              static_cast<unsigned long long>(total.differences));
  std::printf("triples by kind:");
  for (std::size_t k = 0; k < triple_kinds; ++k) {
    std::printf(" %s %llu;", std::string(name(static_cast<triple_kind>(k))).c_str(),
                static_cast<unsigned long long>(total.kinds[k]));
  }
  std::printf("\ntokens by kind:");
  for (std::size_t k = 0; k < token_kinds; ++k) {
    std::printf(" %s %llu;", std::string(name(static_cast<token_kind>(k))).c_str(),
                static_cast<unsigned long long>(total.tokens[k]));
  }
  std::printf("\nanswers: refused %llu, 1: %llu, 2: %llu, 3: %llu, -1: %llu\n",
              static_cast<unsigned long long>(total.answers[0]), static_cast<unsigned long long>(total.answers[1]),
              static_cast<unsigned long long>(total.answers[2]), static_cast<unsigned long long>(total.answers[3]),
              static_cast<unsigned long long>(total.answers[4]));
  for (const std::string& s : shown) std::printf("difference: %s\n", s.c_str());
  return total.differences == 0 ? 0 : 1;
#else
  std::fputs("powereq_differential: the comparison needs long double to be the x87 format; --print works here\n",
             stderr);
  return 2;
#endif
}
