#pragma once
// numtools: perfect powers reduced to their smallest base.

#include <cstdint>
#include <span>
#include <string>

#include "numtools/export.hpp"

namespace rootsum {

// The smallest b with b^k = x for some k from 2 to 29, or x itself when
// there is none, and then `nonpowers` is increased by one. 0 and 1 are their
// own bases and are not counted; negative values never match; 2^30 gives 4
// (the exponent 30 is not tried). O(1): two table slots and one square root.
NUMTOOLS_API std::int32_t power_root(std::int32_t x, std::int64_t& nonpowers);

// The same with a 32-bit count, kept for callers of version 1.0: throws
// std::overflow_error, leaving the count as it is, when x is no power and
// the count is already INT32_MAX.
[[deprecated("count in a std::int64_t")]] NUMTOOLS_API std::int32_t power_root(std::int32_t x, std::int32_t& nonpowers);

struct answer {
  std::int64_t sum = 0;        // of power_root over the values
  std::int64_t nonpowers = 0;  // how many values were no perfect power
};

// power_root over every value, summed. Throws std::overflow_error when the
// sum leaves the signed 64-bit range, which takes more than 2^32 values.
NUMTOOLS_API answer sum_of_roots(std::span<const std::int32_t> values);

// The rootsum program's reading of the file at `path`: a count and that
// many values (with counted = false, no count and every value), in its text
// format, on up to `threads` threads (0: the CPUs the process may use).
// Throws std::system_error naming the file when it cannot be read,
// std::invalid_argument with the program's message ("value 4 at byte 11:
// '4x4' is not an integer") for input without an answer, and
// std::overflow_error for a sum past the signed 64-bit range.
NUMTOOLS_API answer sum_of_file(const std::string& path, unsigned threads = 0, bool counted = true);

}  // namespace rootsum
