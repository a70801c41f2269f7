#pragma once
// The instruction-set levels this machine runs, as the parameters of a
// suite that runs a program once at each, NUMTOOLS_ISA in the child's
// environment.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "isa.hpp"

namespace numtools {
// A level in gtest's messages by its name.
inline void PrintTo(isa_level level, std::ostream* os) { *os << isa_name(level); }
}  // namespace numtools

namespace testing_support {

// NUMTOOLS_ISA=<level>, for run_options::env.
inline std::string isa_setting(numtools::isa_level level) {
  return std::string("NUMTOOLS_ISA=") + numtools::isa_name(level);
}

// A suite's test names end in the level's name.
inline std::string level_name(const ::testing::TestParamInfo<numtools::isa_level>& info) {
  return numtools::isa_name(info.param);
}

}  // namespace testing_support
