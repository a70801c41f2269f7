// Fuzz target: integer expressions and batch lines on arbitrary text. An
// expression that evaluates must give the same value again when written in
// decimal, and a plain integer must read as parse_integer reads it; a
// failure leaves the value alone. Each line of the text through the batch
// line reader must come back as the text's own lines.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "expression.hpp"
#include "numtools/parse.hpp"
#include "token_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::int64_t value = 12345;
  const auto r = numtools::evaluate(text, value, INT64_MIN, INT64_MAX);
  if (r.status != numtools::expression_result::ok) {
    if (value != 12345) std::abort();
  } else {
    std::int64_t again = 0;
    const std::string decimal = std::to_string(value);
    if (numtools::evaluate(decimal, again, INT64_MIN, INT64_MAX).status != numtools::expression_result::ok ||
        again != value) {
      std::abort();
    }
    // Parentheses around an expression, and a sign before them, keep its value.
    const std::string nested = "-(" + std::string(text) + ")";
    if (value != INT64_MIN &&
        (numtools::evaluate(nested, again, INT64_MIN, INT64_MAX).status != numtools::expression_result::ok ||
         again != -value)) {
      std::abort();
    }
  }
  std::int64_t plain = 0;
  if (numtools::parse_integer(text, plain) == numtools::parse_status::ok &&
      (r.status != numtools::expression_result::ok || plain != value)) {
    std::abort();
  }
  // Lines: each returned line is the text up to the next newline (less a CR
  // before it), or its start when that is too long.
  numtools::token_reader in(text);
  std::size_t at = 0;
  while (const auto line = in.next_line()) {
    if (at >= text.size()) std::abort();
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view expected = text.substr(at, end - at);
    const std::string_view whole = expected;
    if (expected.ends_with('\r')) expected.remove_suffix(1);
    if (line->too_long) {
      if (expected.size() <= numtools::token_reader::max_token || !whole.starts_with(line->text)) std::abort();
    } else if (line->text != expected) {
      std::abort();
    }
    at = end + 1;
  }
  if (at < text.size()) std::abort();  // a line was lost
  return 0;
}
