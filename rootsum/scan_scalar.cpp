// The reference scanner of rootsum's values: one byte at a time, each token
// read with the strict integer parser; and the plain decide over an array,
// power_root a value at a time. These are the scalar level (isa.hpp) and
// the scanner of a build without the x86 layers. O(bytes) and O(values), no
// memory. Status: the differential tests compare scan_fast at every level
// with it on every byte class, sign, length and block offset, and
// decide_values at every level with power_root.

#include "rootsum.hpp"
#include "scan.hpp"
#include "token_reader.hpp"

namespace rootsum {

scan_stop scan_scalar(std::string_view text, std::int64_t limit, tally& t) {
  std::size_t i = 0;
  while (t.values < limit) {
    while (i < text.size() && numtools::is_space(text[i])) ++i;
    if (i == text.size()) break;
    const std::size_t start = i;
    while (i < text.size() && !numtools::is_space(text[i])) ++i;
    std::int32_t value = 0;
    if (!token_integer(text.substr(start, i - start), value)) return {start, true};
    t.sum += power_root(value, t.nonpowers);
    ++t.values;
  }
  return {i, false};
}

void decide_scalar(std::span<const std::int32_t> values, int128& sum, std::int64_t& nonpowers) {
  for (const std::int32_t x : values) sum += power_root(x, nonpowers);
}

void bases_scalar(std::span<const std::int32_t> values, std::int32_t* bases, std::int64_t& nonpowers) {
  for (const std::int32_t x : values) *bases++ = power_root(x, nonpowers);
}

}  // namespace rootsum
