// kthsmooth's counting walk and its tables: the one prime table, the
// compile-time product tables against the multisets they hold, and the
// deep tables against the walk that does without them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "counter.hpp"
#include "kthsmooth_oracle.hpp"
#include "numtools/kthsmooth.hpp"
#include "primes.hpp"
#include "product_tables.hpp"

namespace {

using kthsmooth_tests::ipow;

// The one prime table: the primes below 128 in increasing order from index
// 1, with zeros around them, each x from 2 to 128 in it exactly when ch and
// division by every smaller integer say it is prime.
TEST(PrimeTable, HoldsThePrimesBelow128FromIndexOneAsChFindsThem) {
  std::vector<std::int64_t> expected{0};  // g[0]
  for (std::int64_t x = 2; x <= 128; ++x) {
    bool prime = true;
    for (std::int64_t d = 2; d < x; ++d) prime = prime && x % d != 0;
    EXPECT_EQ(kthsmooth::ch(x), prime) << x;
    if (prime) expected.push_back(x);
  }
  const kthsmooth::prime_table& t = kthsmooth::primes;
  ASSERT_EQ(t.cn, 31);
  EXPECT_EQ(std::vector<std::int64_t>(t.g.begin(), t.g.begin() + t.cn + 1), expected);
  EXPECT_TRUE(std::all_of(t.g.begin() + t.cn + 1, t.g.end(), [](std::int64_t v) { return v == 0; }));
}

// Every product table, of both depths, holds the product of each multiset
// of r primes of index 1..j once, in increasing order: here the multisets
// are enumerated one by one, as non-increasing sequences of indices.
TEST(ProductTables, HoldTheProductOfEveryMultisetInOrder) {
  using kthsmooth::detail::prime;
  const auto listing = std::make_unique<kthsmooth::detail::listing_products>();
  for (int j = 1; j <= kthsmooth::detail::max_index; ++j) {
    std::vector<std::vector<std::int32_t>> products(5);  // by r
    const auto extend = [&](const auto& self, int r, int most, std::int64_t product) -> void {
      products[static_cast<std::size_t>(r)].push_back(static_cast<std::int32_t>(product));
      if (r == 4) return;
      for (int i = 1; i <= most; ++i) self(self, r + 1, i, product * prime(i));
    };
    extend(extend, 0, j, 1);
    for (int r = 0; r <= 4; ++r) {
      auto& expected = products[static_cast<std::size_t>(r)];
      std::sort(expected.begin(), expected.end());
      const auto deeper = listing->of(r, j);
      EXPECT_EQ(std::vector<std::int32_t>(deeper.begin(), deeper.end()), expected) << "r=" << r << " j=" << j;
      if (r > kthsmooth::detail::counting_products::depth) continue;
      const auto counting = kthsmooth::detail::all_products.of(r, j);
      EXPECT_EQ(std::vector<std::int32_t>(counting.begin(), counting.end()), expected) << "r=" << r << " j=" << j;
    }
  }
}

// The deep tables must count and collect exactly what the walk down to the
// compile-time tables does: at random values of every size, at candidates
// and their neighbours (where a table's search lands on an equal product),
// and over windows of values.
TEST(Kthsmooth, DeepTablesCountAndCollectWhatTheShallowWalkDoes) {
  std::mt19937_64 random(11);
  for (const std::int64_t n : {ipow(10, 6), ipow(10, 12), std::int64_t{987654321987654321}, INT64_MAX}) {
    const kthsmooth::detail::counter shallow(n);
    kthsmooth::detail::counter deep(n);
    deep.deepen();
    std::vector<std::int64_t> at;
    for (int i = 0; i < 60; ++i) {
      const double log_x =
          std::uniform_real_distribution<double>(std::log(2.0), std::log(static_cast<double>(n)))(random);
      at.push_back(std::min(n, std::max<std::int64_t>(2, static_cast<std::int64_t>(std::exp(log_x)))));
    }
    for (std::int64_t k = 1; k <= shallow.at_least(2); k = k * 3 + 1) {
      const std::int64_t x = kthsmooth::kth_largest(n, k);
      at.insert(at.end(), {x - 1, x, x + 1});
    }
    for (const std::int64_t x : at) {
      if (x < 2 || x > n) continue;
      ASSERT_EQ(deep.at_least(x), shallow.at_least(x)) << "N=" << n << " x=" << x;
      const std::int64_t hi = std::min(n, x + std::max<std::int64_t>(1000, x / 100000));
      std::vector<std::int64_t> from_deep, from_shallow;
      kthsmooth::detail::capped_vector deep_sink{from_deep}, shallow_sink{from_shallow};
      deep.list(x, hi, deep_sink);
      shallow.list(x, hi, shallow_sink);
      std::sort(from_deep.begin(), from_deep.end());
      std::sort(from_shallow.begin(), from_shallow.end());
      ASSERT_EQ(from_deep, from_shallow) << "N=" << n << " [" << x << ", " << hi << "]";
    }
  }
}

}  // namespace
