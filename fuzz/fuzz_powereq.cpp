// Fuzz target: powereq's parse-and-answer path on arbitrary input. An answer
// is 1, 2, 3 or -1; an error must be one line. Where long double is the x87
// format, the software path (extended.hpp) must read the first three tokens
// as strtold does, bit for bit, and give the hardware's answer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "check.hpp"
#include "extended.hpp"
#include "powereq.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  numtools::token_reader in(text);
  const auto result = powereq::solve(in);
#if NUMTOOLS_LONG_DOUBLE_IS_X87
  numtools::token_reader again(text);
  long double hard[3] = {};
  powereq::extended soft[3];
  int read = 0;
  for (; read < 3; ++read) {
    const auto token = again.next();
    if (!token) break;
    const auto h = powereq::parse_real(*token, hard[read]);
    if (h != powereq::parse_extended(*token, soft[read])) std::abort();
    if (h != powereq::parse_status::ok) break;
    if (!identical(powereq::from_long_double(hard[read]), soft[read])) std::abort();
  }
  if (read == 3 && std::get<int>(result) != powereq::smallest_exponent_in_software(soft[0], soft[1], soft[2])) {
    std::abort();
  }
#endif
  if (const auto* e = std::get_if<numtools::error>(&result)) {
    check_refusal(*e);
    return 0;
  }
  const int n = std::get<int>(result);
  if (n != 1 && n != 2 && n != 3 && n != -1) std::abort();
  return 0;
}
