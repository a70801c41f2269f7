// rootsum's scanner: the block scanner at every level against the scalar
// one, and the choice of level by NUMTOOLS_ISA.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "levels.hpp"
#include "rootsum.hpp"
#include "rootsum_oracle.hpp"
#include "run_program.hpp"
#include "scan.hpp"

namespace {

using rootsum_tests::perfect_powers;
using testing_support::run_program;

// A text in a buffer with the padding scan_fast may read on either side,
// filled with digits so that a scanner that used it would go wrong.
struct padded {
  std::string buffer;
  std::string_view text;
  padded(std::string_view s, std::size_t offset) : buffer(16 + offset + s.size() + 64, '7') {
    buffer.replace(16 + offset, s.size(), s);
    text = std::string_view(buffer).substr(16 + offset, s.size());
  }
};

void expect_same_scan(std::string_view text, std::int64_t limit, const std::string& what) {
  rootsum::tally expected;
  const auto stop = rootsum::scan_scalar(text, limit, expected);
  for (const auto use : numtools::levels_here()) {
    for (std::size_t offset = 0; offset < 64; ++offset) {
      const padded p(text, offset);
      rootsum::tally got;
      const auto s = rootsum::scan_fast(p.text, limit, got, use);
      ASSERT_EQ(s.at, stop.at) << what << " offset " << offset;
      ASSERT_EQ(s.bad, stop.bad) << what << " offset " << offset;
      ASSERT_EQ(got.values, expected.values) << what;
      ASSERT_EQ(got.sum, expected.sum) << what;
      ASSERT_EQ(got.nonpowers, expected.nonpowers) << what;
    }
  }
}

// The fast scanner against the scalar one, with either instruction set, at
// every offset from a 64-byte block: tokens of every byte class, sign,
// length (across block edges) and the 32-bit limits, cut at every count.
TEST(Scan, FastAgreesWithScalarAtEveryBlockOffset) {
  std::vector<std::string> crafted = {
      "",
      " ",
      "0",
      "-0",
      "+0",
      "4 8 9",
      "2147483647",
      "2147483648",
      "-2147483648",
      "-2147483649",
      "4294967296",
      "00000000000000000000000000000000000000000000000000000000000000000000000064",
      "+",
      "-",
      "+-5",
      "5-",
      "1x",
      "x",
      std::string("1\0 2", 4),
      "\x80",
      "\xff"
      "9",
      "9999999999",
      "99999999999",
      "1000000000",
      "-1000000000",
      "12345678",
      "123456789",
      "+123456789",
      "0012345678",
      std::string(63, ' ') + "16 " + std::string(70, '0') + "9\t\n\v\f\r-8",
      // whole blocks that end inside a token
      std::string(61, ' ') + "125",
      std::string(120, ' ') + "-8 4 x",
      "1 " + std::string(126, '0'),
      // 15 to 17 bytes: the longest tokens converted without the parser, and the first past them
      "000000000000064",
      "-000000000000064",
      "+0000000000000064",
      "0000002147483647",
      "0000002147483648",
      "-000002147483648",
      "-000002147483649",
      "9999999999999999",
      "-999999999999999",
      "00000000000000008",
  };
  // More values than one batch holds, with a bad token among the later ones;
  // and long texts (so that blocks are scanned without the per-token checks)
  // with one-byte tokens, bare signs, and tokens of 17 bytes or more, valid
  // with leading zeros and invalid with a digit beyond the last 16.
  std::string many, many_bad, many_long, many_short;
  for (int i = 0; i < 700; ++i) {
    many.append(std::to_string(i * i - 300)).append(i % 7 ? " " : "\n");
    many_bad.append(i == 611 ? "6-11" : std::to_string(i * 37)).append(" ");
    if (i % 5 == 0) many_long.append(i % 2 ? "-" : "+").append(17 + static_cast<std::size_t>(i % 40), '0');
    many_long.append(std::to_string(i)).append(" ");
    many_short.append(std::to_string(i % 10)).append(i % 3 ? " " : "\n");
  }
  crafted.push_back(many);
  crafted.push_back(many_bad);
  crafted.push_back(many_long);
  crafted.push_back(many_short);
  // Blocks start at multiples of 64 from the text's start: each of these
  // tokens lies inside the third block, after 64 one-byte values.
  for (const char* inside : {"10000000000000005", "-00000000000000000007", "+0000000000000000002147483648", "-", "+"}) {
    crafted.push_back(many_short.substr(0, 128) + inside + " " + many_short.substr(128));
  }
  // A bare sign as the last byte of the second block, carried into the third.
  for (const char* sign : {" - ", " + "}) crafted.push_back(many_short.substr(0, 126) + sign + many_short.substr(126));
  for (std::size_t i = 0; i < crafted.size(); ++i) {
    for (std::int64_t limit : {0, 1, 2, 3, 130, 1000})
      expect_same_scan(crafted[i], limit, "crafted text " + std::to_string(i));
  }
  std::mt19937_64 rng(11);
  const char* spaces = " \t\n\v\f\r";
  for (int i = 0; i < 300; ++i) {
    std::string text;
    const auto tokens = 1 + rng() % 40;
    for (unsigned j = 0; j < tokens; ++j) {
      switch (rng() % 8) {
        case 0: text += std::to_string(static_cast<std::int32_t>(rng())); break;
        case 1:
          text.append(rng() % 2 ? "+" : "-").append(std::to_string(rng() % 100000));
          break;  // not "+" + ...: GCC 12 -O3 warns
        case 2: text += std::string(static_cast<std::size_t>(rng() % 70), '0') + std::to_string(rng() % 50000); break;
        case 3: text += std::to_string(static_cast<std::int64_t>(rng() % 10000000000)); break;
        case 4: text += static_cast<char>(rng() % 256); break;
        default: text += std::to_string(rng() % 46341 * (rng() % 46341)); break;
      }
      const auto gap = rng() % 3 + (j + 1 < tokens ? 1 : 0);
      for (unsigned k = 0; k < gap; ++k) text += spaces[rng() % 6];
    }
    expect_same_scan(text, static_cast<std::int64_t>(rng() % (tokens + 2)), "random text " + std::to_string(i));
    expect_same_scan(text, INT64_MAX, "random text " + std::to_string(i));
  }
}

// NUMTOOLS_ISA takes a level the processor has and refuses any other, on
// processors of every kind (their features given, not this one's); unset
// or empty, it leaves the widest. NUMTOOLS_SCAN, its old name, is read only
// where NUMTOOLS_ISA is not set, and a refusal names the variable read.
TEST(Isa, TheChosenLevelIsTakenOrRefused) {
  using numtools::isa_level;
  const numtools::cpu_features none{}, sse2{true, false, false}, avx2{true, true, false}, avx512{true, true, true};
  struct row {
    const char* isa;
    const char* scan;
    numtools::cpu_features f;
    std::variant<isa_level, std::string> expected;
    bool with_x86_layers = true;
  };
  const row rows[] = {
      {nullptr, nullptr, avx512, isa_level::avx512},
      {"", nullptr, avx2, isa_level::avx2},
      {nullptr, "", sse2, isa_level::sse2},
      {nullptr, nullptr, none, isa_level::scalar},
      {"avx512", nullptr, avx512, isa_level::avx512},
      {"avx2", nullptr, avx512, isa_level::avx2},
      {"sse2", nullptr, avx512, isa_level::sse2},
      {"scalar", nullptr, avx512, isa_level::scalar},
      {"scalar", nullptr, none, isa_level::scalar},
      {"avx512", nullptr, avx2, "NUMTOOLS_ISA=avx512 asks for AVX-512 with VBMI2, which this processor lacks"},
      {"avx2", nullptr, sse2, "NUMTOOLS_ISA=avx2 asks for AVX2 and BMI2, which this processor lacks"},
      {"sse2", nullptr, none, "NUMTOOLS_ISA=sse2 asks for SSE2, which this processor lacks"},
      {"AVX2", nullptr, avx512, "NUMTOOLS_ISA=AVX2 is none of avx512, avx2, sse2 and scalar"},
      {"avx1024", nullptr, avx512, "NUMTOOLS_ISA=avx1024 is none of avx512, avx2, sse2 and scalar"},
      // The old name, alone and beside the new one.
      {nullptr, "sse2", avx512, isa_level::sse2},
      {"", "scalar", avx2, isa_level::scalar},
      {nullptr, "avx512", avx2, "NUMTOOLS_SCAN=avx512 asks for AVX-512 with VBMI2, which this processor lacks"},
      {"avx2", "sse2", avx512, isa_level::avx2},
      {"avx2", "avx1024", avx512, isa_level::avx2},
      {"avx1024", "avx2", avx512, "NUMTOOLS_ISA=avx1024 is none of avx512, avx2, sse2 and scalar"},
      // A build without the x86 layers has only scalar, whatever the processor.
      {nullptr, nullptr, avx512, isa_level::scalar, false},
      {"scalar", nullptr, avx512, isa_level::scalar, false},
      {"sse2", nullptr, avx512,
       "NUMTOOLS_ISA=sse2 asks for SSE2, which this build leaves out (NUMTOOLS_X86_LAYERS=OFF)", false},
      {nullptr, "avx2", avx2,
       "NUMTOOLS_SCAN=avx2 asks for AVX2 and BMI2, which this build leaves out (NUMTOOLS_X86_LAYERS=OFF)", false},
      // Where the processor lacks the level too (an x86-64 one without it, or
      // one that is no x86-64), the refusal is that of a build with the layers.
      {"avx512", nullptr, avx2, "NUMTOOLS_ISA=avx512 asks for AVX-512 with VBMI2, which this processor lacks", false},
      {"sse2", nullptr, none, "NUMTOOLS_ISA=sse2 asks for SSE2, which this processor lacks", false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(numtools::choose_isa(r.isa, r.scan, r.f, r.with_x86_layers), r.expected)
        << (r.isa ? r.isa : "(unset)") << ", " << (r.scan ? r.scan : "(unset)");
  }
}

// Both programs that have code for several levels refuse a choice they
// cannot follow before they read anything, naming the variable set; and
// the levels here are taken under either name.
TEST(Isa, TheProgramsRefuseWhatTheyCannotFollow) {
  struct row {
    const char* path;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string err;
  };
  const row rows[] = {
      {ROOTSUM_PATH,
       {},
       {"NUMTOOLS_ISA=avx1024"},
       "rootsum: NUMTOOLS_ISA=avx1024 is none of avx512, avx2, sse2 and scalar\n"},
      {ROOTSUM_PATH,
       {},
       {"NUMTOOLS_SCAN=avx1024"},
       "rootsum: NUMTOOLS_SCAN=avx1024 is none of avx512, avx2, sse2 and scalar\n"},
      {ROOTSUM_PATH,
       {},
       {"NUMTOOLS_ISA=AVX2", "NUMTOOLS_SCAN=avx2"},
       "rootsum: NUMTOOLS_ISA=AVX2 is none of avx512, avx2, sse2 and scalar\n"},
      {KTHSMOOTH_PATH,
       {"--list", "20"},
       {"NUMTOOLS_ISA=sse"},
       "kthsmooth: NUMTOOLS_ISA=sse is none of avx512, avx2, sse2 and scalar\n"},
      {KTHSMOOTH_PATH,
       {"20", "3"},
       {"NUMTOOLS_SCAN=avx"},
       "kthsmooth: NUMTOOLS_SCAN=avx is none of avx512, avx2, sse2 and scalar\n"},
  };
  std::vector<row> refusals(std::begin(rows), std::end(rows));
  // A level this build cannot run, as this machine refuses it: a processor
  // without the x86 levels (one that is no x86-64) refuses them as an x86-64
  // one without them does, with the layers or without; an x86-64 one, in a
  // build without the layers, names the build.
  const numtools::cpu_features here = numtools::features_here();
  if (!here.sse2) {
    refusals.push_back({ROOTSUM_PATH,
                        {},
                        {"NUMTOOLS_ISA=sse2"},
                        "rootsum: NUMTOOLS_ISA=sse2 asks for SSE2, which this processor lacks\n"});
    refusals.push_back({KTHSMOOTH_PATH,
                        {"--list", "20"},
                        {"NUMTOOLS_SCAN=avx512"},
                        "kthsmooth: NUMTOOLS_SCAN=avx512 asks for AVX-512 with VBMI2, which this processor lacks\n"});
  } else if (!numtools::x86_layers) {
    refusals.push_back(
        {ROOTSUM_PATH,
         {},
         {"NUMTOOLS_ISA=sse2"},
         "rootsum: NUMTOOLS_ISA=sse2 asks for SSE2, which this build leaves out (NUMTOOLS_X86_LAYERS=OFF)\n"});
  }
  for (const auto& r : refusals) {
    const auto refused = run_program(r.path, "1 4", {.args = r.args, .env = r.env});
    EXPECT_EQ(refused.status, 2) << r.err;
    EXPECT_EQ(refused.out, "") << r.err;
    EXPECT_EQ(refused.err, r.err);
  }
  for (const auto level : numtools::levels_here()) {
    for (const char* variable : {"NUMTOOLS_ISA=", "NUMTOOLS_SCAN="}) {
      const auto taken =
          run_program(ROOTSUM_PATH, "3 4 8 10", {.env = {variable + std::string(numtools::isa_name(level))}});
      EXPECT_EQ(taken.out, "14\n") << variable << numtools::isa_name(level);
      EXPECT_EQ(taken.status, 0) << variable << numtools::isa_name(level);
    }
  }
}

// Every perfect square and higher power below 2^31 and their neighbours,
// the values where the vector square roots and table probes could slip, in
// texts of a thousand values so that a mismatch is found near where it is.
TEST(Scan, FastAgreesWithScalarOnEverySquareAndPower) {
  std::vector<std::int64_t> values;
  for (std::int64_t r = 0; r * r <= INT32_MAX; ++r) values.push_back(r * r);
  for (const auto& [v, base] : perfect_powers()) values.push_back(v);
  std::string text;
  std::size_t in_text = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (std::int64_t d = -1; d <= 1; ++d) {
      if (values[i] + d <= INT32_MAX) text.append(std::to_string(values[i] + d)).append(" ");
    }
    if (++in_text == 333 || i + 1 == values.size()) {
      rootsum::tally expected;
      rootsum::scan_scalar(text, INT64_MAX, expected);
      for (const auto use : numtools::levels_here()) {
        rootsum::tally got;
        rootsum::scan_fast(padded(text, 0).text, INT64_MAX, got, use);
        ASSERT_EQ(got.sum, expected.sum) << text.substr(0, 40);
        ASSERT_EQ(got.nonpowers, expected.nonpowers) << text.substr(0, 40);
      }
      text.clear();
      in_text = 0;
    }
  }
}

}  // namespace
