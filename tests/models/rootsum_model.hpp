#pragma once
// Reference model of rootsum's root search in its plain form: for k = 29
// down to 2, a pow root estimate nudged by 0.01 and truncated, accepted when
// its k-th power (again by pow) is within 1e-9 of the value. Kept to check
// the program against and to measure it by.

#include <cstdint>

namespace rootsum_model {

// The smallest base of x with an exponent from 2 to 29, or x itself when
// there is none, in which case nonpowers is increased by one.
std::int32_t power_root(std::int32_t x, std::int32_t& nonpowers);

}  // namespace rootsum_model
