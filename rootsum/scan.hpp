#pragma once
// Scanning a block of rootsum's values: the whole tokens of a text are read
// as signed 32-bit integers, reduced with power_root and tallied, up to a
// number of values, stopping at the first token that is no such integer.
// scan_scalar reads a byte at a time and is the reference; scan_fast runs
// the chosen instruction-set level (isa.hpp): scan_scalar at scalar, and
// above it a block scanner that classifies 64 bytes at a time with SSE2,
// AVX2 or AVX-512 and converts each token's digits without a loop over
// them, with the same result for every text. Cost: O(bytes) and no memory
// beyond small tables (see scan_fast.cpp for the instructions a value).
// Checked: scan_fast and decide_values at every level here against
// scan_scalar and power_root (tests/rootsum_test.cpp, fuzz_scan).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "isa.hpp"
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

using numtools::int128;

// The same, with the instructions of `level` (chosen_isa(), or any of
// numtools::levels_here()): at scalar, scan_scalar itself; above it, the
// block scanner of scan_fast.cpp, for which the 16 bytes before the text
// and the 64 after it must be readable (what they hold is never used).
scan_stop scan_fast(std::string_view text, std::int64_t limit, tally& t,
                    numtools::isa_level level = numtools::chosen_isa());

// The bases of an array of values in memory, with the decide step of
// scan_fast at `level`: their sum added to `sum`, the non-powers to
// `nonpowers`.
void decide_values(std::span<const std::int32_t> values, int128& sum, std::int64_t& nonpowers,
                   numtools::isa_level level = numtools::chosen_isa());

// The plain C++ decide: power_root a value at a time (scan_scalar.cpp).
void decide_scalar(std::span<const std::int32_t> values, int128& sum, std::int64_t& nonpowers);

// The same decides with each value's base written to bases[i] (room for
// values.size()), the non-powers added to `nonpowers`.
void decide_bases(std::span<const std::int32_t> values, std::int32_t* bases, std::int64_t& nonpowers,
                  numtools::isa_level level = numtools::chosen_isa());
void bases_scalar(std::span<const std::int32_t> values, std::int32_t* bases, std::int64_t& nonpowers);

#if NUMTOOLS_X86_LAYERS
// The block scanner and its array decide on a level above scalar
// (scan_fast.cpp).
scan_stop scan_blocks(std::string_view text, std::int64_t limit, tally& t, numtools::isa_level level);
void decide_blocks(std::span<const std::int32_t> values, int128& sum, std::int64_t& nonpowers,
                   numtools::isa_level level);
void bases_blocks(std::span<const std::int32_t> values, std::int32_t* bases, std::int64_t& nonpowers,
                  numtools::isa_level level);
#endif

}  // namespace rootsum
