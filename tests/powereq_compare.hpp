#pragma once
// One triple through powereq's two paths, the x87 (strtold, powl, the
// library's smallest_exponent) and the software one (extended.hpp), with
// every step compared bit for bit: the reading of each token (status and
// value), each power, each sum and the answer. x87 targets only.

#include <array>
#include <string>

namespace powereq_testing {

// Empty when the two paths agree at every step; otherwise what differed
// first, with the triple.
std::string compare_paths(const std::array<std::string, 3>& triple, int& answer);

}  // namespace powereq_testing
