#pragma once
// Scanning a block of rootsum's values: the whole tokens of a text are read
// as signed 32-bit integers, reduced with power_root and tallied, up to a
// number of values, stopping at the first token that is no such integer.
// scan_scalar reads a byte at a time and is the reference; scan_fast
// classifies 64 bytes at a time with SSE2 (or AVX2 or AVX-512, where the
// processor has them) and converts each token's digits without a loop over
// them, with the same result for every text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "int128.hpp"
#include "numtools/parse.hpp"
#include "token_reader.hpp"

namespace rootsum {

// The strict reading of one token, which both scanners share: a signed
// 32-bit integer of at most the reader's longest token.
inline bool token_integer(std::string_view token, std::int32_t& value) {
  return token.size() <= numtools::token_reader::max_token &&
         numtools::parse_integer(token, value) == numtools::parse_status::ok;
}

struct tally {
  std::int64_t sum = 0;
  std::int64_t nonpowers = 0;
  std::int64_t values = 0;  // how many were taken
};

struct scan_stop {
  std::size_t at = 0;  // just after the last token taken, or where the bad token starts
  bool bad = false;    // stopped at a token that is no signed 32-bit integer
};

// Takes the tokens of `text` in order into `t` until `limit` values are
// taken (t.values counts them), the text ends, or a bad token is met. The
// text must end at the end of the input or at white space, so that its last
// token is whole.
scan_stop scan_scalar(std::string_view text, std::int64_t limit, tally& t);

// The instruction sets of scan_fast's layers; best is the widest the
// processor has, or the one NUMTOOLS_SCAN names.
enum class isa { best, sse2, avx2, avx512 };

// The same. The 16 bytes before the text and the 64 after it must be
// readable; what they hold is never used. A layer other than best must be
// one of layers_here().
scan_stop scan_fast(std::string_view text, std::int64_t limit, tally& t, isa use = isa::best);

// What a processor offers the scanner: AVX2 with BMI2 and POPCNT; and
// AVX-512F, BW, VL, VBMI and VBMI2 besides.
struct features {
  bool avx2 = false, avx512 = false;
};
features features_here();

// The layer that NUMTOOLS_SCAN's value `forced` (avx512, avx2 or sse2; null
// or empty for the widest) asks for on a processor with `f`, or why it
// cannot be had: a name that is no layer, or a layer that the processor
// lacks.
std::variant<isa, std::string> choose_layer(const char* forced, features f);

// Why the environment's NUMTOOLS_SCAN cannot be followed here, if it cannot.
std::optional<std::string> scan_choice_error();

// The layers this processor can run, sse2 first.
std::vector<isa> layers_here();

// Which instructions scan_fast uses for isa::best here: "avx512", "avx2" or
// "sse2".
const char* scan_fast_isa();

using numtools::int128;

// The bases of an array of values in memory, with the same decide step as
// scan_fast and on the same instructions: their sum added to `sum`, the
// non-powers to `nonpowers`.
void decide_values(std::span<const std::int32_t> values, int128& sum, std::int64_t& nonpowers, isa use = isa::best);

}  // namespace rootsum
