/*
 * Runs a program on one case and checks its output, error text and status without stopping at the
 * first mismatch, with helpers for backslashes in paths and for operands too long for Windows.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "run_program.hpp"

namespace testing_support {

void expect_run(const std::string& path, const run_case& c, const run_options& options) {
  const auto r = run_program(path, c.input, options);
  EXPECT_EQ(r.out, c.out) << "input: " << c.input;
  EXPECT_EQ(r.err, c.err) << "input: " << c.input;
  EXPECT_EQ(r.status, c.status) << "input: " << c.input;
}

std::string shown_path(const std::string& path) {
  std::string shown;
  for (const char c : path) shown += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return shown;
}

bool too_long_for_windows([[maybe_unused]] const std::string& operand) {
#ifdef _WIN32
  // The longest operand let through, 31999 bytes, leaves 768 characters for the rest of the
  // command line.
  if (operand.size() < 32000) return false;
  std::printf("note: a case with an operand of %zu bytes is left out: a Windows command line holds 32767 characters\n",
              operand.size());
  return true;
#else
  return false;
#endif
}

}  // namespace testing_support
