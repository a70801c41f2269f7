#include "rootsum_model.hpp"

#include <cmath>
#include <limits>

namespace rootsum_model {

std::int32_t power_root(std::int32_t x, std::int32_t& nonpowers) {
  const double value = x;
  for (std::int32_t k = 29; k >= 2; --k) {
    const double r = std::pow(value, 1.0 / k);
    const double nudged = r + 0.01;
    // A NaN (the root of a negative value) fails both tests.
    std::int32_t b = std::numeric_limits<std::int32_t>::min();
    if (nudged > -2147483649.0 && nudged < 2147483648.0) b = static_cast<std::int32_t>(nudged);
    const double p = std::pow(static_cast<double>(b), static_cast<double>(k));
    if (std::fabs(p - value) < 1e-9) return b;
  }
  ++nonpowers;
  return x;
}

}  // namespace rootsum_model
