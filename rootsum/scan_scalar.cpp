// The reference scanner of rootsum's values: one byte at a time, each token
// read with the strict integer parser. O(bytes), no memory.
// Status: the differential tests compare scan_fast with it on every byte
// class, sign, length and block offset.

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

}  // namespace rootsum
