// Seeded random and mutated inputs against each built program (built with
// the sanitizers in the sanitize preset): every run either answers in the
// program's format with status 0, or writes nothing to standard output and
// one "program: ..." line to standard error with status 1. No crash, no hang,
// no sanitizer report (which exits with another status).

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "run_program.hpp"

namespace {

using testing_support::run_program;

std::string pick(std::mt19937_64& rng, std::initializer_list<const char*> choices) {
  return *(choices.begin() + static_cast<std::ptrdiff_t>(rng() % choices.size()));
}

std::string space(std::mt19937_64& rng) {
  std::string s;
  const auto n = 1 + rng() % 3;
  for (unsigned i = 0; i < n; ++i) s += " \t\n\r\v\f"[rng() % 6];
  return s;
}

// An integer of random length and sign, now and then too long for 64 bits.
std::string integer(std::mt19937_64& rng, unsigned max_digits) {
  std::string s = pick(rng, {"", "", "+", "-"});
  const auto digits = 1 + rng() % max_digits;
  for (unsigned i = 0; i < digits; ++i) s += static_cast<char>('0' + rng() % 10);
  return s;
}

std::string junk_token(std::mt19937_64& rng) {
  return pick(rng, {"x", "+", "-", "--1", "1.5", "0x10", "1e5", "inf", "nan", "3x", "\x01", "\xff\xfe", "'", "\\"});
}

std::string garbage(std::mt19937_64& rng) {
  std::string s;
  const auto n = rng() % 48;
  for (unsigned i = 0; i < n; ++i) s += static_cast<char>(rng() % 256);
  return s;
}

// Flips, inserts or deletes a few bytes.
std::string mutate(std::mt19937_64& rng, std::string s) {
  const auto edits = 1 + rng() % 3;
  for (unsigned i = 0; i < edits; ++i) {
    const std::size_t at = s.empty() ? 0 : static_cast<std::size_t>(rng() % s.size());
    switch (rng() % 3) {
      case 0:
        if (!s.empty()) s[at] = static_cast<char>(rng() % 256);
        break;
      case 1: s.insert(at, 1, static_cast<char>(rng() % 256)); break;
      default:
        if (!s.empty()) s.erase(at, 1);
        break;
    }
  }
  return s;
}

// Decimal digits, at least one, from `from` up to `to`.
bool all_digits(const std::string& s, std::size_t from, std::size_t to) {
  if (from >= to || to > s.size()) return false;
  for (std::size_t i = from; i < to; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

bool kthsmooth_answer(const std::string& out, const std::string& err) {
  return all_digits(out, 0, out.size()) && out[0] != '0' && err.empty();
}

bool rootsum_answer(const std::string& out, const std::string& err) {
  const std::string tail = " nonpowers\n";
  const std::size_t sign = out.rfind('-', 0) == 0 ? 1 : 0;
  return out.size() > 1 && out.back() == '\n' && all_digits(out, sign, out.size() - 1) && err.size() > tail.size() &&
         err.compare(err.size() - tail.size(), tail.size(), tail) == 0 && all_digits(err, 0, err.size() - tail.size());
}

bool powereq_answer(const std::string& out, const std::string& err) {
  return (out == "1\n" || out == "2\n" || out == "3\n" || out == "-1\n") && err.empty();
}

// "name: message" and a newline, the message non-empty and on one line.
bool error_line(const std::string& name, const std::string& err) {
  const std::string prefix = name + ": ";
  return err.rfind(prefix, 0) == 0 && err.size() > prefix.size() + 1 && err.find('\n') == err.size() - 1;
}

struct program {
  std::string name;
  std::string path;
  std::function<bool(const std::string& out, const std::string& err)> answer;  // well-formed?
  std::function<std::string(std::mt19937_64&)> input;                          // a plausible input
};

void PrintTo(const program& p, std::ostream* os) { *os << p.name; }

class Robustness : public ::testing::TestWithParam<program> {};

TEST_P(Robustness, AnswersOrFailsCleanly) {
  const program& p = GetParam();
  std::mt19937_64 rng(std::hash<std::string>{}(p.name));
  int answers = 0, refusals = 0;
  for (int i = 0; i < 300; ++i) {
    std::string in;
    switch (i % 4) {
      case 0: in = garbage(rng); break;
      case 1: in = mutate(rng, p.input(rng)); break;
      default: in = p.input(rng); break;
    }
    const auto r = run_program(p.path, in, {.timeout_seconds = 30});
    const bool answered = r.status == 0 && p.answer(r.out, r.err);
    const bool refused = r.status == 1 && r.out.empty() && error_line(p.name, r.err);
    ASSERT_TRUE(answered || refused) << "input: '" << in << "'\nstatus " << r.status << "\nout: " << r.out
                                     << "\nerr: " << r.err;
    ++(answered ? answers : refusals);
  }
  EXPECT_GT(answers, 30);  // the inputs reach both paths
  EXPECT_GT(refusals, 30);
}

std::string kthsmooth_input(std::mt19937_64& rng) {
  std::string s = space(rng) + (rng() % 8 ? integer(rng, 19) : junk_token(rng));
  if (rng() % 6) s += space(rng) + (rng() % 8 ? integer(rng, rng() % 2 ? 5 : 20) : junk_token(rng));
  if (rng() % 3 == 0) s += space(rng) + garbage(rng);
  return s;
}

std::string rootsum_input(std::mt19937_64& rng) {
  const long count = static_cast<long>(rng() % 16) - 3;
  std::string s = rng() % 10 ? std::to_string(count) : integer(rng, 11);
  const long values = count + static_cast<long>(rng() % 5) - 2;  // counts that need not match
  for (long i = 0; i < values; ++i) s += space(rng) + (rng() % 12 ? integer(rng, rng() % 3 ? 4 : 12) : junk_token(rng));
  return s + (rng() % 2 ? space(rng) : "");
}

std::string powereq_input(std::mt19937_64& rng) {
  std::string s;
  const auto n = 2 + rng() % 3;  // a number short, exact, or one more
  for (unsigned i = 0; i < n; ++i) {
    std::string x = integer(rng, 6);
    if (rng() % 2) x.append(".").append(integer(rng, 4).substr(rng() % 2));  // not "." + ...: GCC 12 -O3 warns
    if (rng() % 2) x += pick(rng, {"e", "E"}) + integer(rng, 4);
    s += space(rng) + (rng() % 10 ? x : junk_token(rng));
  }
  return s;
}

INSTANTIATE_TEST_SUITE_P(Programs, Robustness,
                         ::testing::Values(program{"kthsmooth", KTHSMOOTH_PATH, kthsmooth_answer, kthsmooth_input},
                                           program{"rootsum", ROOTSUM_PATH, rootsum_answer, rootsum_input},
                                           program{"powereq", POWEREQ_PATH, powereq_answer, powereq_input}),
                         [](const ::testing::TestParamInfo<program>& p) { return p.param.name; });

}  // namespace
