// Every message the programs print is in docs/contracts.md. A table of bad
// command lines, standard inputs, environments and files, and seeded random
// batch lines, go through each program; each line it writes on standard
// error, less the "program: " and "line L: " before it, is normalised
// (quoted tokens, numbers and NUMTOOLS_* values made placeholders) and must
// equal the same normalisation of one of the document's `backticked` spans,
// where a span's <reason> or <what> stands for any text. So a message that
// is added, or changed, without the document fails here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.hpp"

namespace {

using testing_support::run_options;
using testing_support::run_program;

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Quoted tokens become 'Q'; a number standing alone (not part of a word
// such as avx512), with a sign where one follows a space or "=", becomes N; the
// value of a NUMTOOLS_ variable becomes V (and NUMTOOLS_SCAN, whose
// refusals are NUMTOOLS_ISA's with the old name, NUMTOOLS_ISA).
std::string normalised(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (c == '\'') {  // a quoted token, with \\ and \' escaped in it
      std::size_t j = i + 1;
      while (j < s.size() && s[j] != '\'') j += s[j] == '\\' ? 2u : 1u;
      if (j < s.size()) {
        out += "'Q'";
        i = j + 1;
        continue;
      }
    }
    if (s.substr(i).starts_with("NUMTOOLS_") && (i == 0 || !word_char(s[i - 1]))) {
      std::size_t j = i;
      while (j < s.size() && (word_char(s[j]))) ++j;
      // NUMTOOLS_SCAN, the old name, is refused as NUMTOOLS_ISA is, by its name.
      const std::string_view variable = s.substr(i, j - i);
      out.append(variable == "NUMTOOLS_SCAN" ? "NUMTOOLS_ISA" : variable);
      if (j < s.size() && s[j] == '=') {
        out += "=V";
        for (++j; j < s.size() && s[j] != ' ' && s[j] != ',' && s[j] != ')'; ++j) {}
      }
      i = j;
      continue;
    }
    const bool sign = (c == '-' || c == '+') && (i == 0 || s[i - 1] == ' ' || s[i - 1] == '=') && i + 1 < s.size() &&
                      std::isdigit(static_cast<unsigned char>(s[i + 1]));
    if ((sign || std::isdigit(static_cast<unsigned char>(c))) && (i == 0 || !word_char(s[i - 1]))) {
      std::size_t j = i + (sign ? 1 : 0);
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      if (j == s.size() || !word_char(s[j])) {
        out += 'N';
        i = j;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

// A documented form: its literal pieces, each placeholder (<word>) between
// two of them standing for one or more characters of any kind.
using form_pattern = std::vector<std::string>;

bool matches(std::string_view text, const form_pattern& pieces, std::size_t k = 0) {
  if (k == 0) {
    if (!text.starts_with(pieces[0])) return false;
    return pieces.size() == 1 ? text == pieces[0] : matches(text.substr(pieces[0].size()), pieces, 1);
  }
  // A placeholder (at least one character), then pieces[k].
  for (std::size_t at = text.find(pieces[k], 1); at != std::string_view::npos; at = text.find(pieces[k], at + 1)) {
    const std::string_view rest = text.substr(at + pieces[k].size());
    if (k + 1 == pieces.size() ? rest.empty() : matches(rest, pieces, k + 1)) return true;
  }
  return false;
}

// The document's backticked spans, each normalised and cut at its
// placeholders; spans that are a placeholder alone are left out.
std::vector<form_pattern> documented_forms() {
  std::ifstream file(CONTRACTS_PATH);
  EXPECT_TRUE(file) << "cannot read " << CONTRACTS_PATH;
  std::stringstream whole;
  whole << file.rdbuf();
  const std::string text = whole.str();
  std::vector<form_pattern> forms;
  for (std::size_t open = text.find('`'); open != std::string::npos;) {
    const std::size_t close = text.find('`', open + 1);
    if (close == std::string::npos) break;
    std::string span;  // white space, line ends included, folded to one space
    for (std::size_t i = open + 1; i < close; ++i) {
      if (std::isspace(static_cast<unsigned char>(text[i])) != 0) {
        if (!span.empty() && span.back() != ' ') span += ' ';
      } else {
        span += text[i];
      }
    }
    open = text.find('`', close + 1);
    // `program: message` stands for the message of any program.
    if (span.starts_with("program: ")) span.erase(0, 9);
    const std::string form = normalised(span);
    form_pattern pieces{""};
    bool literal = false;
    for (std::size_t i = 0; i < form.size(); ++i) {
      const std::size_t end = form[i] == '<' ? form.find('>', i) : std::string::npos;
      if (end != std::string::npos) {
        pieces.emplace_back();
        i = end;
        continue;
      }
      if (std::isalpha(static_cast<unsigned char>(form[i])) != 0) literal = true;
      pieces.back() += form[i];
    }
    if (literal) forms.push_back(std::move(pieces));
  }
  return forms;
}

const std::vector<form_pattern>& forms() {
  static const std::vector<form_pattern> f = documented_forms();
  return f;
}

struct program {
  const char* name;
  const char* path;
};
constexpr program kthsmooth{"kthsmooth", KTHSMOOTH_PATH}, rootsum{"rootsum", ROOTSUM_PATH},
    powereq{"powereq", POWEREQ_PATH};

// The lines of `err` that are not in the document, as "printed -> normalised"
// (each normalised form once).
std::vector<std::string> undocumented(const program& p, const std::string& err) {
  std::vector<std::string> missing;
  std::istringstream lines(err);
  const std::string prefix = std::string(p.name) + ": ";
  for (std::string line; std::getline(lines, line);) {
    std::string message = line.starts_with(prefix) ? line.substr(prefix.size()) : line;
    if (message.starts_with("line ")) {  // a batch's "line L: "
      const std::size_t digits = message.find_first_not_of("0123456789", 5);
      if (digits > 5 && digits != std::string::npos && message.compare(digits, 2, ": ") == 0) {
        message.erase(0, digits + 2);
      }
    }
    const std::string form = normalised(message);
    const bool found =
        std::any_of(forms().begin(), forms().end(), [&](const form_pattern& f) { return matches(form, f); });
    if (!found && std::none_of(missing.begin(), missing.end(),
                               [&](const std::string& m) { return m.ends_with("  ->  " + form); })) {
      missing.push_back(line + "  ->  " + form);
    }
  }
  return missing;
}

struct bad_input {
  const program& p;
  std::vector<std::string> args;
  std::string input = "";
  run_options options = {};
};

// Runs each case, expects at least one line on standard error, and reports
// every line the document lacks.
void expect_documented(const std::vector<bad_input>& cases) {
  for (const bad_input& c : cases) {
    run_options options = c.options;
    options.args = c.args;
    const auto r = run_program(c.p.path, c.input, options);
    std::string shown = c.p.name;
    for (const auto& a : c.args) shown += " " + a;
    EXPECT_NE(r.err, "") << shown << " printed no message";
    for (const auto& m : undocumented(c.p, r.err)) ADD_FAILURE() << shown << ": undocumented: " << m;
  }
}

TEST(Messages, NormalisationKeepsTheWordsAndHidesTheVariableParts) {
  EXPECT_EQ(normalised("value 4 at byte 11: '4x4' is not an integer"), "value N at byte N: 'Q' is not an integer");
  EXPECT_EQ(normalised("'2^63' is out of the signed 64-bit range"), "'Q' is out of the signed N-bit range");
  EXPECT_EQ(normalised("ranks start at 1, not -5"), "ranks start at N, not N");
  EXPECT_EQ(normalised("'a\\'b' is not a number"), "'Q' is not a number");
  EXPECT_EQ(normalised("NUMTOOLS_ISA=avx1024 is none of avx512, avx2, sse2 and scalar"),
            "NUMTOOLS_ISA=V is none of avx512, avx2, sse2 and scalar");
  EXPECT_EQ(normalised("NUMTOOLS_SCAN=sse2 asks for SSE2, which this build leaves out (NUMTOOLS_X86_LAYERS=OFF)"),
            "NUMTOOLS_ISA=V asks for SSE2, which this build leaves out (NUMTOOLS_X86_LAYERS=V)");
  EXPECT_EQ(normalised("there are only 13 candidates for N=20"), "there are only N candidates for N=N");
}

TEST(Messages, UsageErrorsAreDocumented) {
  expect_documented({
      {kthsmooth, {"--bogus"}},
      {kthsmooth, {"--batch=1"}},
      {kthsmooth, {"-x"}},
      {kthsmooth, {"-j"}},
      {kthsmooth, {"--th", "x", "--list", "20"}},
      {kthsmooth, {"--threads=1025", "--batch"}},
      {kthsmooth, {"--count", "--rank", "20"}},
      {kthsmooth, {"--batch", "--list"}},
      {kthsmooth, {"--batch", "20"}},
      {kthsmooth, {"-j2", "20", "3"}},
      {kthsmooth, {"20", "3", "4"}},
      {kthsmooth, {"--count"}},
      {kthsmooth, {"--rank", "20"}},
      {rootsum, {"a", "b"}},
      {rootsum, {"--threads", "-1"}},
      {powereq, {"3", "4"}},
      {powereq, {"--batch", "1"}},
      {powereq, {"-j2"}},
      {kthsmooth, {"-P", "20", "3"}},
      {powereq, {"--progress", "3", "4", "5"}},
  });
}

TEST(Messages, InputsWithoutAnAnswerAreDocumented) {
  const std::string long_token(70000, '7');
  expect_documented({
      {kthsmooth, {}, ""},
      {kthsmooth, {}, "abc"},
      {kthsmooth, {}, "1e18 10"},
      {kthsmooth, {}, "9223372036854775808"},
      {kthsmooth, {}, long_token},
      {kthsmooth, {}, "1"},
      {kthsmooth, {}, "2 2"},
      {kthsmooth, {}, "20 99"},
      {kthsmooth, {"2^63"}},
      {kthsmooth, {"10^-1"}},
      {kthsmooth, {"1e-3"}},
      {kthsmooth, {"1.25e1"}},
      {kthsmooth, {"1.5"}},
      {kthsmooth, {"(2^3"}},
      {kthsmooth, {"2^3)"}},
      {kthsmooth, {"2*"}},
      {kthsmooth, {"2**3"}},
      {kthsmooth, {"1e"}},
      {kthsmooth, {"1e39"}},
      {kthsmooth, {"--list", "20", "0"}},
      {kthsmooth, {"--list", "20", "-4"}},
      {kthsmooth, {"--batch"}, "20 3 1\n20 x\n" + long_token + "\n1 2 3 4 5 6 7 8 9\n20 99\n"},
      {kthsmooth, {"--batch", "--rank"}, "20\n"},
      {rootsum, {}, ""},
      {rootsum, {}, "x"},
      {rootsum, {}, "4294967296"},
      {rootsum, {}, "5 10 20 30 4x4 50"},
      {rootsum, {}, "3 1 9999999999 2"},
      {rootsum, {}, "3 1 " + long_token},
      {rootsum, {}, "5 1 2 3"},
      {rootsum, {}, "1"},
      {rootsum, {"--no-count"}, "1 2 x"},
      {powereq, {}, "3 4"},
      {powereq, {}, "3 4 x"},
      {powereq, {}, "3 4 0x10"},
      {powereq, {}, "1e5000 1 1"},
      {powereq, {"--batch"}, "3 4\n1 1 inf\n1 2 3 4\n"},
  });
}

TEST(Messages, FilesAndFailedWritesAreDocumented) {
  const std::string dir = testing_support::scratch_path("numtools_messages_dir");
  std::filesystem::create_directories(dir);
  const std::string bad = testing_support::scratch_path("numtools_messages_bad");
  {
    // Past the first chunks of a threaded read.
    std::ofstream out(bad, std::ios::binary);
    out << "300000";
    for (int i = 0; i < 200000; ++i) out << ' ' << i;
    out << " 1.5";
  }
  const run_options unwritable{.stdout_stream = testing_support::stream::unwritable};
  const run_options stderr_unwritable{.stderr_stream = testing_support::stream::unwritable};
  expect_documented({
      {rootsum, {dir}},
      {rootsum, {dir + "/none"}},
      {rootsum, {"-j4", bad}},
      {rootsum, {"-j1"}, "", {.stdin_path = bad}},
      {kthsmooth, {"20", "3"}, "", unwritable},
      {kthsmooth, {"--list", "20"}, "", unwritable},
      {rootsum, {}, "1 4", unwritable},
      {powereq, {"--batch"}, "3 4 5\n", unwritable},
  });
  // The nonpowers line that cannot be written leaves status 1 and no
  // message at all: nothing to look up.
  EXPECT_EQ(run_program(ROOTSUM_PATH, "1 4", stderr_unwritable).status, 1);
  std::filesystem::remove(bad);
  std::filesystem::remove_all(dir);
}

// Each level, and names of none: a refusal is documented, an answer prints
// nothing on standard error but kthsmooth's and rootsum's usual lines.
TEST(Messages, InstructionSetChoicesAreDocumented) {
  for (const char* variable : {"NUMTOOLS_ISA", "NUMTOOLS_SCAN"}) {
    for (const char* value : {"avx512", "avx2", "sse2", "scalar", "avx1024", "AVX2"}) {
      const run_options options{.env = {std::string(variable) + "=" + value}};
      for (const program& p : {kthsmooth, rootsum}) {
        const auto r = run_program(p.path, "4 2 3 4 9", options);
        for (const auto& m : undocumented(p, r.err)) ADD_FAILURE() << variable << "=" << value << ": " << m;
      }
    }
  }
}

// Seeded random batch lines, many messages a run.
TEST(Messages, RandomBatchLinesGiveDocumentedMessages) {
  std::mt19937_64 rng(20261101);
  const char* tokens[] = {"20",    "3",   "-3",   "0",    "1e18",  "2^63-1", "2^63", "(2",   "2)",
                          "x",     "1.5", "1e-3", "1e",   "10^-1", "**",     "2*",   "+",    "-",
                          "'",     "\\",  "\x01", "99",   "1e39",  "()",     "3^",   "2^^2", ".5e1",
                          "5.e-1", "inf", "nan",  "0x10", "\xff",  "--",     "1,5",  "e5"};
  for (const auto& [p, args] :
       std::vector<std::pair<program, std::vector<std::string>>>{{kthsmooth, {"--batch", "-j4"}},
                                                                 {kthsmooth, {"--batch", "--count"}},
                                                                 {kthsmooth, {"--batch", "--rank"}},
                                                                 {powereq, {"--batch"}}}) {
    std::string input;
    for (int line = 0; line < 400; ++line) {
      const auto fields = rng() % 5;
      for (unsigned f = 0; f < fields; ++f) {
        std::string token = tokens[rng() % std::size(tokens)];
        if (rng() % 3 == 0) token += tokens[rng() % std::size(tokens)];
        input += token + " ";
      }
      input += '\n';
    }
    const auto r = run_program(p.path, input, {.args = args});
    EXPECT_NE(r.err, "");
    for (const auto& m : undocumented(p, r.err)) ADD_FAILURE() << p.name << " " << args[1] << ": " << m;
  }
}

}  // namespace
