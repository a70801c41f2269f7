#pragma once
// The perfect powers below 2^31 by exact integer arithmetic, for rootsum's
// tests: none of the code under test is used.

#include <cstdint>
#include <map>
#include <vector>

namespace rootsum_tests {

// Every perfect power c^k below 2^31 with k from 2 to 30, mapped to its
// smallest base with an exponent of at most 29, by exact integer arithmetic.
// (2^30 is listed through 2^30 itself but maps to 4 = its base at k = 15.)
inline const std::map<std::int64_t, std::int32_t>& perfect_powers() {
  static const auto table = [] {
    std::map<std::int64_t, std::int32_t> m;
    constexpr std::int64_t limit = std::int64_t{1} << 31;
    for (std::int64_t c = 2; c * c < limit; ++c) {
      std::int64_t v = c;
      for (int k = 2; k <= 30; ++k) {
        v *= c;
        if (v >= limit) break;
        if (k == 30) {
          m.emplace(v, 0);
          continue;
        }
        auto [it, inserted] = m.emplace(v, static_cast<std::int32_t>(c));
        if (!inserted && (it->second == 0 || c < it->second)) it->second = static_cast<std::int32_t>(c);
      }
    }
    return m;
  }();
  return table;
}

// Appends every perfect power below 2^31 and its two neighbours, as far as
// they are 32-bit values.
inline void add_powers_and_neighbours(std::vector<std::int32_t>& xs) {
  for (const auto& [v, base] : perfect_powers()) {
    for (std::int64_t d = -1; d <= 1; ++d) {
      if (v + d <= INT32_MAX) xs.push_back(static_cast<std::int32_t>(v + d));
    }
  }
}

}  // namespace rootsum_tests
