// Fuzz target: rootsum's parse-and-answer path on arbitrary input. An error
// must be one line; an answer's count of non-powers cannot exceed the count.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "check.hpp"
#include "reading.hpp"
#include "rootsum.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  numtools::token_reader in(text);
  const auto result = rootsum::solve(in);
  if (const auto* e = std::get_if<numtools::error>(&result)) {
    check_refusal(*e);
    return 0;
  }
  numtools::token_reader again(text);
  std::int32_t count = 0;
  if (numtools::parse_integer(*again.next(), count) != numtools::parse_status::ok) std::abort();
  const auto& a = std::get<rootsum::totals>(result);
  if (a.nonpowers < 0 || a.nonpowers > std::max(count, 0)) std::abort();
  return 0;
}
