// Calls every function of the installed interface once; the test compares
// what it prints with the known answers.
#include <numtools/kthsmooth.hpp>
#include <numtools/parse.hpp>
#include <numtools/powereq.hpp>
#include <numtools/rootsum.hpp>

#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <variant>
#include <vector>

int main() {
  std::int64_t n = 0;
  if (numtools::parse_integer("1000000000000000000", n) != numtools::parse_status::ok) return 1;
  std::cout << kthsmooth::candidate_count(20) << ' ' << kthsmooth::kth_largest(n, 10) << '\n';
  kthsmooth::lister top(20, 1, 4);
  for (auto batch = top.next(); !batch.empty(); batch = top.next()) {
    for (const std::int64_t value : batch) std::cout << value << ' ';
  }
  std::cout << '\n';
  try {
    kthsmooth::kth_largest(20, 14);
  } catch (const std::out_of_range& e) {
    std::cout << e.what() << '\n';
  }
  std::int64_t nonpowers = 0;
  std::cout << rootsum::power_root(64, nonpowers) << ' ' << rootsum::power_root(10, nonpowers) << ' ' << nonpowers
            << '\n';
  const std::vector<std::int32_t> values = {4, 8, 9, 10, 64};
  const rootsum::answer a = rootsum::sum_of_roots(values);
  std::cout << a.sum << ' ' << a.nonpowers << '\n';
  // The text form exists on every target; where long double is the x87
  // format, the reading into it must give the same answer.
  const auto from_text = powereq::smallest_exponent("0.1", "0.2", "0.3");
  if (!std::holds_alternative<int>(from_text)) return 1;
#if NUMTOOLS_LONG_DOUBLE_IS_X87
  long double x = 0, y = 0, z = 0;
  if (powereq::parse_real("0.1", x) != powereq::parse_status::ok ||
      powereq::parse_real("0.2", y) != powereq::parse_status::ok ||
      powereq::parse_real("0.3", z) != powereq::parse_status::ok ||
      powereq::smallest_exponent(x, y, z) != std::get<int>(from_text)) {
    return 1;
  }
#endif
  std::cout << powereq::smallest_exponent(3, 4, 5) << ' ' << std::get<int>(from_text) << '\n';
}
