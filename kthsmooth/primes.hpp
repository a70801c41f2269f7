#pragma once
// The primes below 128, the prime factors a candidate may have: one table
// of them, built at compile time and read by the counter, the product
// tables and the listing alike; and ch, the primality test by trial
// division it is checked against. Internal: not part of the installed
// interface.
//
// Cost: nothing at run time; the table is 8 KB of read-only data.
// Status: the table checked against ch and against division by every
// smaller integer, for every x from 2 to 128 (kthsmooth_test).

#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace kthsmooth {

// The primes below 129, indexed from 1: g[1] = 2, ..., g[cn] = g[31] = 127.
// g[0] and the entries above cn are 0.
struct prime_table {
  std::array<std::int64_t, 1001> g{};
  std::int64_t cn = 0;
};

// True when no i with 2 <= i <= sqrt(x) divides x, the root taken in
// double; for 2 <= x <= 128 that means x is prime.
inline bool ch(std::int64_t x) {
  const double root = std::sqrt(static_cast<double>(x));
  for (std::int32_t i = 2; static_cast<double>(i) <= root; ++i) {
    if (x % i == 0) return false;
  }
  return true;
}

namespace detail {

// The primes from 2 to 128 by ch's trial division, with the bound d <= sqrt(x)
// taken exactly as d * d <= x, which a constant expression can evaluate; for
// these x the two bounds admit the same divisors.
constexpr prime_table primes_to_128() {
  prime_table t;
  for (std::int64_t x = 2; x <= 128; ++x) {
    bool prime = true;
    for (std::int64_t d = 2; d * d <= x && prime; ++d) prime = x % d != 0;
    if (prime) t.g[static_cast<std::size_t>(++t.cn)] = x;
  }
  return t;
}

}  // namespace detail

// The table.
inline constexpr prime_table primes = detail::primes_to_128();

namespace detail {

constexpr int max_index = static_cast<int>(primes.cn);  // g[max_index] = 127, the largest prime
static_assert(max_index == 31 && primes.g[max_index] == 127);

// The largest r, the number of primes in a multiset R, that the walk's
// tables provide for: R's product is below 2^63, so R has at most 62.
constexpr int max_multiset_size = 63;

// g[j], the j-th prime, for 1 <= j <= max_index; g[0] = 0.
constexpr std::int64_t prime(int j) {
  assert(0 <= j && j <= max_index);
  return primes.g[static_cast<std::size_t>(j)];
}

}  // namespace detail

}  // namespace kthsmooth
