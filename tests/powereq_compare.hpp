#pragma once
// One triple through powereq's two paths, the x87 (powl, the library's
// smallest_exponent) and the software one (extended.hpp), with every step
// compared bit for bit: the reading of each token (status and value) with
// the C library's strtold where it is glibc's (correctly rounded; MinGW-w64's
// is not), each power, each sum and the answer. x87 targets only.

#include <array>
#include <string>

#include "numtools/powereq.hpp"

namespace powereq_testing {

// A token read by the C library's strtold (in the "C" locale), with the
// status of parse_real: glibc's, where it is the reference.
powereq::parse_status read_by_strtold(const std::string& token, long double& value);

// Empty when the two paths agree at every step; otherwise what differed
// first, with the triple.
std::string compare_paths(const std::array<std::string, 3>& triple, int& answer);

}  // namespace powereq_testing
