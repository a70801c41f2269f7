// Fuzz target: kthsmooth's parse-and-answer path on arbitrary input. An
// answer must be a candidate of the N read; an error must be one line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "check.hpp"
#include "reading.hpp"
#include "query.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A large K only makes a run slow (a tenth of a second at K = 10^6 here):
  // the search is the same, and the differential tests cover it.
  {
    numtools::token_reader peek(text);
    std::int64_t k = 0;
    if (peek.next() && !numtools::read_integer(peek, k, "") && k > 100000) return 0;
  }
  numtools::token_reader in(text);
  const auto result = kthsmooth::solve(in);
  if (const auto* e = std::get_if<numtools::error>(&result)) {
    check_refusal(*e);
    return 0;
  }
  // Re-read N and check the answer: largest prime q <= 127 and q^Omega <= N.
  numtools::token_reader again(text);
  std::int64_t n = 0;
  if (numtools::parse_integer(*again.next(), n) != numtools::parse_status::ok) std::abort();
  std::int64_t m = std::get<std::int64_t>(result), largest = 1;
  int omega = 0;
  if (m < 2 || m > n) std::abort();
  for (std::int64_t d = 2; d <= 127 && m > 1; ++d) {
    for (; m % d == 0; m /= d) largest = d, ++omega;
  }
  if (m != 1) std::abort();  // a prime factor above 127
  std::int64_t power = 1;
  for (int i = 0; i < omega; ++i) {
    if (power > n / largest) std::abort();
    power *= largest;
  }
  return 0;
}
