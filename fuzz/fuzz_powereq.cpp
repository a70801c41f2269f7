// Fuzz target: powereq's parse-and-answer path on arbitrary input. An answer
// is 1, 2, 3 or -1; an error must be one line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "check.hpp"
#include "powereq.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  numtools::token_reader in(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto result = powereq::solve(in);
  if (const auto* e = std::get_if<numtools::error>(&result)) {
    check_refusal(*e);
    return 0;
  }
  const int n = std::get<int>(result);
  if (n != 1 && n != 2 && n != 3 && n != -1) std::abort();
  return 0;
}
