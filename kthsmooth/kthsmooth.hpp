#pragma once
// The k-th largest member of the candidate set of N: the integers M >= 2 whose
// largest prime factor q is below 128 and satisfies q^Omega(M) <= N, Omega(M)
// being the number of prime factors of M counted with multiplicity.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>

#include "cli.hpp"

namespace kthsmooth {

// The primes below 129, indexed from 1: g[1] = 2, ..., g[cn] = g[31] = 127.
// g[0] and the entries above cn are 0.
struct prime_table {
  std::array<std::int64_t, 1001> g{};
  std::int64_t cn = 0;
};

// True when no i with 2 <= i <= sqrt(x) divides x; for 2 <= x <= 128 that
// means x is prime.
bool ch(std::int64_t x);

// The table of the primes from 2 to 128, found with ch.
prime_table fill();

// How many candidates N has (0 for N < 2): at most 309731236, reached at
// N = 2^63 - 1.
std::int64_t candidate_count(std::int64_t n);

// The k-th largest candidate of N. Requires 1 <= k <= candidate_count(n).
// Throws std::bad_alloc when its list of at most 2^16 values cannot be had.
std::int64_t kth_largest(std::int64_t n, std::int64_t k);

// The candidates of N from rank `first` to rank `last` (1 is the largest),
// in decreasing order, a batch at a time. Ranks past the number of candidates
// are not there; first > last lists nothing. Memory is bounded by one batch
// of at most max_batch values, however many are listed.
class lister {
 public:
  static constexpr std::size_t max_batch = std::size_t{1} << 18;

  // Requires first >= 1.
  lister(std::int64_t n, std::int64_t first, std::int64_t last);
  ~lister();
  lister(const lister&) = delete;
  lister& operator=(const lister&) = delete;

  // The next candidates in decreasing order; empty once all are listed. The
  // view stays valid until the next call.
  std::span<const std::int64_t> next();

 private:
  struct state;
  std::unique_ptr<state> state_;
};

using numtools::error;

// Reads N and K (the first two tokens; a missing K means K = 0, and K <= 1
// asks for the largest candidate) and answers, or says why there is no answer.
std::variant<std::int64_t, error> solve(numtools::token_reader& in);

}  // namespace kthsmooth
