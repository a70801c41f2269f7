// Integer expressions: values and reasons, exact arithmetic in 128 bits,
// and nesting of any depth on a small stack.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <pthread.h>

#include "expression.hpp"
#include "int128.hpp"

namespace {

// Integer expressions: every form against its value, worked by hand, and
// the errors; and random sums and products of random terms against the same
// sums formed in 128 bits.
TEST(Expression, EvaluatesExactlyOrSaysWhyNot) {
  struct row {
    std::string text;
    std::optional<std::int64_t> value;  // nothing: an error, with this message
    // "out of range" selects the out_of_range status, and the reason is then not compared. Other
    // text, the empty one included, goes with not_integer and must equal the reason exactly.
    const char* message;
  };
  // Some rows pin down grouping: "2^3^2" is 2^9 = 512, not 8^2 = 64, and "-2^2" is -4 because the
  // power binds before the sign. "2^63-1" and "-2^63" pass through 2^63, which 64 bits cannot
  // hold, so range is judged on the final value.
  const row rows[] = {
      {"0", 0, ""},
      {"+17", 17, ""},
      {"-17", -17, ""},
      {"007", 7, ""},
      {"1e18", 1000000000000000000, ""},
      {"3E5", 300000, ""},
      {"1e+3", 1000, ""},
      {"0e999999", 0, ""},
      {"1.5e9", 1500000000, ""},
      {"1.50e1", 15, ""},
      // E-notation is decided by its value, as any other spelling of it.
      {"1e-0", 1, ""},
      {"1E-000", 1, ""},
      {".5e1", 5, ""},
      {"-.5e1", -5, ""},
      {"5.e1", 50, ""},
      {"10e-1", 1, ""},
      {std::string("1").append(39, '0') + "e-39", 1, ""},
      {std::string("1.").append(39, '0') + "e0", 1, ""},
      {std::string("0e").append(43, '9'), 0, ""},
      {"0.0e-7", 0, ""},
      {"9.223372036854775807e18", INT64_MAX, ""},
      {"10^18", 1000000000000000000, ""},
      {"(10^9)^2", 1000000000000000000, ""},
      {"2^63-1", INT64_MAX, ""},
      {"-2^63", INT64_MIN, ""},
      {"3*10^17+7", 300000000000000007, ""},
      {"2^3^2", 512, ""},
      {"-2^2", -4, ""},
      {"(-2)^3", -8, ""},
      {"2*-3", -6, ""},
      {"0^0", 1, ""},
      {"1^1000000000000000000", 1, ""},
      {"(-1)^999999999999", -1, ""},
      {"10-3-2", 5, ""},
      {"2*3+4*5", 26, ""},
      {"((7))", 7, ""},
      {"2^(1+2)", 8, ""},
      {"2^63", std::nullopt, "out of range"},
      {"-2^63-1", std::nullopt, "out of range"},
      {"2^64*2^64", std::nullopt, "out of range"},
      {"2^1000", std::nullopt, "out of range"},
      {"1e19", std::nullopt, "out of range"},
      {"1e400", std::nullopt, "out of range"},
      {"99999999999999999999999999999999999999999", std::nullopt, "out of range"},
      {"10^-1", std::nullopt, "negative exponent"},
      {"1e-3", std::nullopt, "negative exponent"},
      {"1.25e1", std::nullopt, "not a whole number"},
      {"1.5e-0", std::nullopt, "not a whole number"},
      {"15e-1", std::nullopt, "negative exponent"},
      {"1e39", std::nullopt, "out of range"},
      {std::string("1").append(40, '0') + "e-1", std::nullopt, "out of range"},
      {std::string("1e").append(43, '9'), std::nullopt, "out of range"},
      {"1e-", std::nullopt, "missing exponent after 'e'"},
      {"2+\x01", std::nullopt, "missing number before '\\x01'"},
      {"2+'", std::nullopt, "missing number before '\\''"},
      {"(2^3", std::nullopt, "missing ')'"},
      {"2^3)", std::nullopt, "unexpected ')'"},
      {"2^", std::nullopt, "missing number at the end"},
      {"2**3", std::nullopt, "missing number before '*'"},
      {"1e", std::nullopt, "missing exponent after 'e'"},
      {"", std::nullopt, ""},
      {"-", std::nullopt, ""},
      {"abc", std::nullopt, ""},
      {"1.5", std::nullopt, ""},
      {"1x", std::nullopt, ""},
      {"0x10", std::nullopt, ""},
      {".5", std::nullopt, ""},
      {"5.", std::nullopt, ""},
      {".e1", std::nullopt, ""},
      {"2 ^ 3", std::nullopt, ""},
  };
  for (const auto& r : rows) {
    // No row expects 12345, so a success that forgot to store its value would show up as well as
    // an error that stored one.
    std::int64_t value = 12345;
    const auto got = numtools::evaluate(r.text, value, INT64_MIN, INT64_MAX);
    if (r.value) {
      EXPECT_EQ(got.status, numtools::expression_result::ok) << r.text << ": " << got.reason;
      EXPECT_EQ(value, *r.value) << r.text;
      continue;
    }
    EXPECT_EQ(value, 12345) << r.text;  // left alone
    // Wrapped in a string_view to compare the characters; two const char* would compare addresses.
    if (std::string_view(r.message) == "out of range") {
      EXPECT_EQ(got.status, numtools::expression_result::out_of_range) << r.text;
    } else {
      EXPECT_EQ(got.status, numtools::expression_result::not_integer) << r.text;
      EXPECT_EQ(got.reason, r.message) << r.text;
    }
  }
  using numtools::int128;
  // Widened before the 1 is added, since INT64_MAX + 1 would overflow in 64 bits.
  const int128 two63 = int128{INT64_MAX} + 1;
  int128 bound = 0;  // 2^126
  numtools::mul_overflow(two63, two63, bound);
  // The fixed seed repeats the same expressions on each run, so a failure can be reproduced.
  std::mt19937_64 rng(17);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    int128 exact = 0;
    bool fits = true;
    for (int t = 0; t < 3; ++t) {
      // A shift of 0 keeps all 64 bits, so the cast can give a negative number; shifts of 1 to 63
      // give values from 0 up to 2^63 - 1, spread over the bit lengths.
      const auto a = static_cast<std::int64_t>(rng() >> (rng() % 64));
      // The shift runs from 33 to 63, so b is never negative and stays below 2^31.
      const auto b = static_cast<std::int64_t>(rng() >> (33 + rng() % 31));
      // Appended piece by piece: GCC 12 at -O3 warns falsely on "+" + string.
      if (t > 0) text += '+';
      // A negative a after the first term puts a sign straight after an operator, as in
      // "7*2+-5*3".
      text.append(std::to_string(a)).append(1, '*').append(std::to_string(b));
      int128 product = 0;
      numtools::mul_overflow(int128{a}, int128{b}, product);  // below 2^94 in magnitude
      // Three products below 2^94 add up to less than 2^96, so this sum cannot overflow 128 bits.
      exact += product;
      fits = fits && exact >= -bound && exact < bound;
    }
    std::int64_t value = 0;
    const auto got = numtools::evaluate(text, value, INT64_MIN, INT64_MAX);
    // The exact sum decides which status is due. Inside this branch it fits 64 bits, so the
    // narrowing cast below loses nothing.
    if (exact >= INT64_MIN && exact <= INT64_MAX) {
      ASSERT_EQ(got.status, numtools::expression_result::ok) << text;
      ASSERT_EQ(value, static_cast<std::int64_t>(exact)) << text;
    } else if (fits) {
      ASSERT_EQ(got.status, numtools::expression_result::out_of_range) << text;
    }
  }
}

// Every way of nesting, to depths past what a token can hold, evaluated on
// a thread with a 64 KiB stack: nesting must cost no call frames.
TEST(Expression, AnyDepthOfNestingIsEvaluatedOnASmallStack) {
  // Both functions take the same depth, so the expected value is worked out from the depth and not
  // by reading the text. Plain function pointers suffice because the lambdas capture nothing.
  struct form {
    const char* name;
    std::string (*text)(std::size_t depth);
    std::int64_t (*value)(std::size_t depth);
  };
  const form forms[] = {
      {"parentheses", [](std::size_t d) { return std::string(d, '(') + std::string("20").append(d, ')'); },
       [](std::size_t) { return std::int64_t{20}; }},
      {"signs +", [](std::size_t d) { return std::string(d, '+') + "20"; },
       [](std::size_t) { return std::int64_t{20}; }},
      {"signs -", [](std::size_t d) { return std::string(d, '-') + "20"; },
       [](std::size_t d) { return std::int64_t{d % 2 == 0 ? 20 : -20}; }},
      {"powers",
       [](std::size_t d) {
         std::string t = "20";
         // Starts at 1 because the return adds the last "^1": depth 3 gives "20^1^1^1". Powers
         // group to the right, so none can be worked out before the end of the text is reached.
         for (std::size_t i = 1; i < d; ++i) t += "^1";
         return t + "^1";
       },
       [](std::size_t) { return std::int64_t{20}; }},
      {"signed parentheses",
       [](std::size_t d) {
         std::string t;
         // Depth 3 gives "(-(-(-20)))", which is -20; an even depth cancels the signs and gives
         // 20.
         for (std::size_t i = 0; i < d; ++i) t += "(-";
         return t + std::string("20").append(d, ')');
       },
       [](std::size_t d) { return std::int64_t{d % 2 == 0 ? 20 : -20}; }},
      {"products in parentheses",
       [](std::size_t d) {
         std::string t;
         for (std::size_t i = 0; i < d; ++i) t += "(1*";
         return t + std::string("20").append(d, ')');
       },
       [](std::size_t) { return std::int64_t{20}; }},
      {"unclosed", [](std::size_t d) { return std::string(d, '(') + "20"; },
       [](std::size_t) { return std::int64_t{0}; }},
  };
  std::vector<std::size_t> depths;
  for (std::size_t d = 1; d <= 200; ++d) depths.push_back(d);
  // Steps of about 5 percent (210, 220, 231 and so on) reach large depths in few runs. The loop
  // stops short of 60000, which is added after it.
  for (double d = 210; d < 60000; d *= 1.05) depths.push_back(static_cast<std::size_t>(d));
  depths.push_back(60000);

  // Results are kept here and checked after the join, so the test macros do not run on the small
  // stack. The pointer f refers to the forms array, which outlives the outcomes.
  struct outcome {
    const form* f;
    std::size_t depth;
    numtools::expression_result result;
    std::int64_t value;
  };
  // A pthread start routine takes a single pointer, so its inputs and its results travel together
  // in this struct. The worker alone touches outcomes until the join, so no lock is needed.
  struct work {
    const form* forms;
    std::size_t count;
    const std::vector<std::size_t>* depths;
    std::vector<outcome> outcomes;
  } w{forms, std::size(forms), &depths, {}};
  // Room for each form at each depth, so push_back in the worker never has to reallocate.
  w.outcomes.reserve(w.count * depths.size());
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  // 64 KiB, or the least a thread may have where that is more (128 KiB on
  // aarch64, whose pages may be 64 KiB).
  std::size_t stack = 64 << 10;
#ifdef PTHREAD_STACK_MIN
  // pthread_attr_setstacksize refuses a size below this minimum. The cast gives std::max two
  // arguments of one type.
  stack = std::max(stack, static_cast<std::size_t>(PTHREAD_STACK_MIN));
#endif
  ASSERT_EQ(pthread_attr_setstacksize(&attr, stack), 0);
  pthread_t thread;
  // A pthread is used because std::thread offers no way to choose the stack size.
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* p) -> void* {
                  // The word struct is needed: the new variable work already hides the type of
                  // that name inside its own initialiser.
                  auto& work = *static_cast<struct work*>(p);
                  for (std::size_t i = 0; i < work.count; ++i) {
                    for (const std::size_t d : *work.depths) {
                      std::int64_t value = 12345;
                      auto r = numtools::evaluate(work.forms[i].text(d), value, INT64_MIN, INT64_MAX);
                      work.outcomes.push_back({&work.forms[i], d, std::move(r), value});
                    }
                  }
                  return nullptr;
                },
                &w),
            0);
  // The join must come before outcomes is read, as it makes the worker's writes visible here; w
  // also has to stay alive until then.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  ASSERT_EQ(w.outcomes.size(), w.count * depths.size());
  for (const auto& o : w.outcomes) {
    // This form has no value to compare: with its brackets left open, the same error is due at
    // each depth, however deep.
    if (std::string_view(o.f->name) == "unclosed") {
      EXPECT_EQ(o.result.status, numtools::expression_result::not_integer) << o.depth;
      EXPECT_EQ(o.result.reason, "missing ')'") << o.depth;
      continue;
    }
    EXPECT_EQ(o.result.status, numtools::expression_result::ok) << o.f->name << " at depth " << o.depth;
    EXPECT_EQ(o.value, o.f->value(o.depth)) << o.f->name << " at depth " << o.depth;
  }
}

}  // namespace
