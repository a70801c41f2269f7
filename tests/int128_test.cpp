// The portable 128-bit integer (int128.hpp) against the compiler's __int128,
// operation by operation, on edge values and on random values of every bit
// length; where there is no __int128 (i686), against exact values by hand.

#include "int128.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using numtools::wide_int128;

#ifdef __SIZEOF_INT128__
// Values of every size and sign, with those at the edges of each half and of
// the products that just fit or just overflow.
std::vector<wide_int128> edge_values() {
  const auto w = [](std::int64_t high, std::uint64_t low) { return wide_int128::from_halves(high, low); };
  // Pairs of these entries meet the limits from both sides. 2^126 times 2 is 2^127, one past the
  // largest value, while 2^126 times -2 is -2^127 and just fits. The entry near 2^127 / 3 gives
  // 2^127 + 1 when tripled, so it overflows with either sign.
  std::vector<wide_int128> v = {0,
                                1,
                                2,
                                3,
                                10,
                                INT64_MAX,
                                INT64_MIN,
                                1000000000000000000,
                                w(0, UINT64_MAX),                           // 2^64 - 1
                                w(1, 0),                                    // 2^64
                                w(0, std::uint64_t{1} << 63),               // 2^63
                                w(0, 0xb504f333f9de6484u),                  // about 2^63.5, the root of 2^127
                                w(0x4b3b4ca85a86c47a, 0x98a224000000000u),  // 10^38
                                w(INT64_MAX, UINT64_MAX),                   // 2^127 - 1
                                w(INT64_MAX, UINT64_MAX - 1),
                                w(0x2aaaaaaaaaaaaaaa, 0xaaaaaaaaaaaaaaabu),  // about 2^127 / 3
                                w(0x4000000000000000, 0)};                   // 2^126
  // The count is taken before the loop because push_back grows v; testing against v.size() would
  // never end.
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n; ++i) v.push_back(-v[i]);
  // The least value is added by itself: its positive counterpart, 2^127, does not fit, so negating
  // an entry cannot produce it.
  v.push_back(numtools::to_wide(numtools::int128_min));
  return v;
}

__extension__ using native = __int128;
__extension__ using unsigned_native = unsigned __int128;

native native_of(wide_int128 v) {
  // The halves are joined as unsigned, so no negative number is shifted left. For -1 both halves
  // are all ones, giving 2^128 - 1, which converts back to -1.
  return static_cast<native>((static_cast<unsigned_native>(static_cast<std::uint64_t>(v.high)) << 64) | v.low);
}

std::string native_decimal(native v) {
  const bool negative = v < 0;
  std::string digits;
  do {
    // Division truncates toward zero, so a negative v leaves remainders from -9 to 0, and the
    // digit is negated instead of v. Negating v would overflow for -2^127. For -42 the digits come
    // out as 2, then 4.
    const int d = static_cast<int>(v % 10);
    digits.insert(digits.begin(), static_cast<char>('0' + (negative ? -d : d)));
    v /= 10;
  } while (v != 0);
  return negative ? "-" + digits : digits;
}

// Random values of random bit length, so that products of every size occur.
wide_int128 random_value(std::mt19937_64& rng) {
  const auto bits = static_cast<int>(rng() % 128);
  const std::uint64_t high = rng(), low = rng();
  // Both shift counts stay within 0 to 63, since shifting a 64-bit value by 64 is undefined. With
  // bits at 64 one bit of high survives; at 127 all of them do, and the top one becomes the sign.
  wide_int128 v = wide_int128::from_halves(static_cast<std::int64_t>(bits >= 64 ? high >> (127 - bits) : 0),
                                           bits >= 64 ? low : low >> (63 - bits));
  return rng() % 2 ? -v : v;
}

// The compiler's result is the reference. After an overflow only the returned flag is compared, so
// nothing here fixes what got then holds.
void expect_as_native(wide_int128 a, wide_int128 b) {
  const native x = native_of(a), y = native_of(b);
  native exact;
  wide_int128 got;
  const bool add_over = __builtin_add_overflow(x, y, &exact);
  EXPECT_EQ(numtools::add_overflow(a, b, got), add_over) << native_decimal(x) << " + " << native_decimal(y);
  if (!add_over) {
    EXPECT_TRUE(native_of(got) == exact) << native_decimal(x) << " + " << native_decimal(y);
  }
  const bool sub_over = __builtin_sub_overflow(x, y, &exact);
  EXPECT_EQ(numtools::sub_overflow(a, b, got), sub_over) << native_decimal(x) << " - " << native_decimal(y);
  if (!sub_over) {
    EXPECT_TRUE(native_of(got) == exact) << native_decimal(x) << " - " << native_decimal(y);
  }
  const bool mul_over = __builtin_mul_overflow(x, y, &exact);
  EXPECT_EQ(numtools::mul_overflow(a, b, got), mul_over) << native_decimal(x) << " * " << native_decimal(y);
  if (!mul_over) {
    EXPECT_TRUE(native_of(got) == exact) << native_decimal(x) << " * " << native_decimal(y);
  }
  EXPECT_EQ(a < b, x < y) << native_decimal(x) << " < " << native_decimal(y);
  EXPECT_EQ(a == b, x == y) << native_decimal(x) << " == " << native_decimal(y);
}

TEST(Int128, AgreesWithTheCompilersOnEdgeValues) {
  const auto values = edge_values();
  for (const wide_int128 a : values) {
    for (const wide_int128 b : values) expect_as_native(a, b);
    EXPECT_EQ(numtools::to_decimal(a), native_decimal(native_of(a)));
    // The reference negates as unsigned because negating -2^127 as a signed value is undefined.
    // The least value must therefore negate to itself.
    EXPECT_TRUE(native_of(-a) == static_cast<native>(-static_cast<unsigned_native>(native_of(a))));
    EXPECT_EQ(numtools::is_odd(a), (native_of(a) & 1) != 0);
    EXPECT_EQ(static_cast<std::int64_t>(a), static_cast<std::int64_t>(native_of(a)));
  }
}

TEST(Int128, AgreesWithTheCompilersOnRandomValues) {
  // The seed is fixed, so each run sees the same values and a failure can be repeated.
  std::mt19937_64 rng(128);
  for (int i = 0; i < 200000; ++i) {
    const wide_int128 a = random_value(rng), b = random_value(rng);
    expect_as_native(a, b);
    if (i % 16 == 0) {
      EXPECT_EQ(numtools::to_decimal(a), native_decimal(native_of(a)));
    }
    // Stops at the first failing pair instead of reporting up to 200,000; the loop below still
    // runs.
    if (testing::Test::HasFailure()) break;
  }
  for (int i = 0; i < 10000; ++i) {  // int64 values round trip
    const auto v = static_cast<std::int64_t>(rng());
    // Widening must extend the sign: -5 needs a high half of -1, or it would read as 2^64 - 5.
    EXPECT_TRUE(native_of(v) == v);
    EXPECT_EQ(static_cast<std::int64_t>(wide_int128(v)), v);
  }
}
#endif

// The same operations on values whose results are known by hand: what an
// i686 build, with nothing to compare against, still checks.
TEST(Int128, GivesTheValuesWorkedByHand) {
  using numtools::int128;
  int128 r = 0;
  // INT64_MAX is widened before the 1 is added; in 64 bits the sum would overflow.
  const int128 two63 = int128{INT64_MAX} + 1, two64 = two63 + two63;
  EXPECT_EQ(numtools::to_decimal(two64), "18446744073709551616");
  EXPECT_EQ(numtools::to_decimal(numtools::int128_max), "170141183460469231731687303715884105727");
  EXPECT_EQ(numtools::to_decimal(numtools::int128_min), "-170141183460469231731687303715884105728");
  EXPECT_EQ(numtools::to_decimal(0), "0");
  EXPECT_EQ(numtools::to_decimal(-1000000000), "-1000000000");
  EXPECT_FALSE(numtools::mul_overflow(-two63, two64, r));  // -2^127, the least value
  EXPECT_TRUE(r == numtools::int128_min);
  EXPECT_TRUE(numtools::mul_overflow(two63, two64, r));  // 2^127
  EXPECT_TRUE(numtools::mul_overflow(numtools::int128_min, -1, r));
  EXPECT_TRUE(numtools::add_overflow(numtools::int128_max, 1, r));
  EXPECT_TRUE(numtools::sub_overflow(numtools::int128_min, 1, r));
  // The result, 2^127 - 1, fits although the negated right operand would not, so subtracting by
  // adding the negation needs care here.
  EXPECT_FALSE(numtools::sub_overflow(-1, numtools::int128_min, r));
  EXPECT_TRUE(r == numtools::int128_max);
  EXPECT_FALSE(numtools::mul_overflow(int128{3037000499}, int128{3037000499}, r));
  EXPECT_EQ(numtools::to_decimal(r), "9223372030926249001");
  // Signs must decide first, and high halves before low ones: 2^64 has a low half of 0, 2^63 a
  // larger one.
  EXPECT_TRUE(int128{-1} < int128{0} && int128{INT64_MIN} < int128{INT64_MAX} && two64 > two63);
  EXPECT_TRUE(numtools::is_odd(-int128{3}) && !numtools::is_odd(two64));
}

}  // namespace
