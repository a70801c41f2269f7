// powereq's two paths side by side: the time of one reading of a token of
// each class, and of one answer from read values, by the software path
// (extended.hpp) and, where long double is the x87 format, by the hardware
// (the C library's strtold, powl). A benchmark to run by hand, not a test:
//
//   powereq_speed [SECONDS_PER_CASE]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "extended.hpp"
#include "numtools/powereq.hpp"
#include "powereq_triples.hpp"
#if NUMTOOLS_LONG_DOUBLE_IS_X87
#include "powereq_compare.hpp"
#endif

namespace {

// Repeats one operation in growing batches until the requested time has passed and prints the
// average nanoseconds per call, software path beside hardware path. main fills two tables through
// nanoseconds_per_call: first the reading of one token per row, then the answer from three values
// read beforehand, so that reading is not counted there. Where long double is not the x87 format,
// the second column is 0.
template <class F>
double nanoseconds_per_call(double seconds, F&& f) {
  using clock = std::chrono::steady_clock;
  std::uint64_t calls = 0;
  const auto start = clock::now();
  auto now = start;
  // Doubling the batch keeps clock reads few, so their cost hardly shows in the average. After
  // batches of 1, 2 and 4, calls is 7 and the next batch is 8, so a case can run for about twice
  // the requested time.
  for (std::uint64_t batch = 1; std::chrono::duration<double>(now - start).count() < seconds; batch *= 2) {
    for (std::uint64_t i = 0; i < batch; ++i) f();
    calls += batch;
    now = clock::now();
  }
  return std::chrono::duration<double, std::nano>(now - start).count() / static_cast<double>(calls);
}

// A volatile store must be carried out, so the compiler cannot drop a timed call as unused.
volatile int sink;

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 0.2;
  using powereq_testing::exact_decimal;
  // A halfway token needs 65 significant bits where the format has 64: 2^64 + 3 lies midway
  // between 2^64 + 2 and 2^64 + 4.
  const struct {
    const char* what;
    std::string token;
  } cases[] = {
      {"integer", "12345"},
      {"short decimal", "0.1"},
      {"19 digits, exponent", "1234567890.123456789e-20"},
      {"exponent 300", "1.5e300"},
      {"exponent -300", "1.5e-300"},
      {"exponent 4000", "1.5e4000"},
      {"exponent -4940", "1.5e-4940"},
      {"halfway near 1 (66 digits)", exact_decimal(false, 1, 3, -64)},
      {"halfway at 2^1000", exact_decimal(false, 1, 3, 1000)},
      {"halfway at 2^-1000", exact_decimal(false, 1, 3, -1000)},
      {"largest finite (4933 digits)", exact_decimal(false, 0, ~0ull, 16383 - 63)},
      {"subnormal halfway (11515 digits)", exact_decimal(false, 1, ~0ull, -16446)},
      {"65536 digits", "0." + std::string(65534, '3')},
  };
  std::printf("%-34s %12s %12s\n", "reading", "software ns", "strtold ns");
  for (const auto& c : cases) {
    powereq::extended v;
    const double soft =
        nanoseconds_per_call(seconds, [&] { sink = static_cast<int>(powereq::parse_extended(c.token, v)); });
#if NUMTOOLS_LONG_DOUBLE_IS_X87
    long double w = 0;
    const double hard =
        nanoseconds_per_call(seconds, [&] { sink = static_cast<int>(powereq_testing::read_by_strtold(c.token, w)); });
#else
    const double hard = 0;
#endif
    std::printf("%-34s %12.0f %12.0f\n", c.what, soft, hard);
  }
  std::printf("%-34s %12s %12s\n", "answer from read values", "software ns", "x87 ns");
  // The triples stop at different powers: 0.1 0.2 0.3 balances at 1 in extended precision, 3 4 5
  // only at 2.
  const char* triples[][3] = {
      {"3", "4", "5"}, {"0.1", "0.2", "0.3"}, {"1.1", "2.2", "3.7"}, {"1e-2000", "3e-2000", "4e-2000"}};
  for (const auto& t : triples) {
    powereq::extended s[3];
    for (int i = 0; i < 3; ++i) powereq::parse_extended(t[i], s[i]);
    const double soft =
        nanoseconds_per_call(seconds, [&] { sink = powereq::smallest_exponent_in_software(s[0], s[1], s[2]); });
#if NUMTOOLS_LONG_DOUBLE_IS_X87
    long double h[3];
    for (int i = 0; i < 3; ++i) powereq::parse_real(t[i], h[i]);
    const double hard = nanoseconds_per_call(seconds, [&] { sink = powereq::smallest_exponent(h[0], h[1], h[2]); });
#else
    const double hard = 0;
#endif
    std::printf("%-34s %12.0f %12.0f\n", (std::string(t[0]) + " " + t[1] + " " + t[2]).c_str(), soft, hard);
  }
}
