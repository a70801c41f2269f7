// Command-line front end of kthsmooth: the K-th largest candidate of N (from
// standard input or the operands), the number of candidates, the number at
// least X, a listing, or a batch of any but the listing, one a line.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "batch.hpp"
#include "cli.hpp"
#include "query.hpp"
#include "parallel_list.hpp"
#include "progress.hpp"
#include "stream_writer.hpp"

namespace {

constexpr numtools::program_info program{
    "kthsmooth",
    "Usage: kthsmooth [N [K]]\n"
    "  or:  kthsmooth --count N\n"
    "  or:  kthsmooth --rank N X\n"
    "  or:  kthsmooth --list N [FIRST [LAST]] [-j THREADS] [-P]\n"
    "  or:  kthsmooth --batch [--count | --rank] [-j THREADS] [-P]\n"
    "Print the K-th largest integer M >= 2 whose largest prime factor q is below 128\n"
    "and satisfies q^Omega(M) <= N, where Omega(M) counts the prime factors of M\n"
    "with multiplicity: a candidate of N.\n"
    "\n"
    "With no operands, standard input holds N and then K, signed 64-bit decimal\n"
    "integers separated by white space; anything after them is not used, and the\n"
    "answer is printed in decimal with no newline. With operands N [K] nothing is\n"
    "read and the answer ends with a newline. A missing K, or K <= 1, asks for the\n"
    "largest.\n"
    "\n"
    "Operands (N, K, X, FIRST, LAST, and the fields of batch lines) may be integer\n"
    "expressions, evaluated exactly: + - * ^, parentheses, and e-notation, as in\n"
    "1e18, 10^18, 2^63-1 or 3*10^17+7. A negative number needs no --: kthsmooth 20 -3.\n"
    "\n"
    "Options:\n"
    "  -c, --count[=N]    print how many candidates N has (0 for N < 2)\n"
    "  -r, --rank[=N] X   print how many candidates of N are >= X (X's rank when X\n"
    "                     is a candidate; 0 for X > N)\n"
    "  -l, --list[=N] [FIRST [LAST]]\n"
    "                     print the candidates of rank FIRST to LAST (default 1 and\n"
    "                     the last; ranks past the count are not there), one per\n"
    "                     line, in decreasing order, in constant memory (about\n"
    "                     13 MB on one thread, 135 MB on 15, the lines waiting to\n"
    "                     be written never over 96 MiB on any number)\n"
    "  -b, --batch        answer one query a line from standard input: N [K], or N\n"
    "                     with --count, or N X with --rank; each answer on its own\n"
    "                     line, in input order, and a line without one reported as\n"
    "                     'kthsmooth: line L: message' while the batch goes on\n"
    "  -j, --threads=THREADS\n"
    "                     answer a batch, or make a listing, on up to THREADS\n"
    "                     threads (0, the default: the CPUs this process may use);\n"
    "                     a listing is the same on any number\n"
    "  -P, --progress     show on standard error how far a listing (its share of\n"
    "                     the ranks written, the rate, the time left) or a batch\n"
    "                     (the lines answered) has come: a line redrawn on a\n"
    "                     terminal, otherwise a line every 5 seconds, and a last\n"
    "                     line at the end\n"
    "  -h, --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  an answer (in a batch: an answer to every line)\n"
    "  1  the input has none (not an integer, out of range, N < 2, K above the\n"
    "     number of candidates, a rank below 1, out of memory): a message on\n"
    "     standard error, nothing on standard output\n"
    "  2  a wrong command line, or a NUMTOOLS_ISA this processor cannot follow\n"
    "A listing cut short by a closed pipe ends quietly.\n"
    "\n"
    "Examples:\n"
    "  $ kthsmooth 20 3\n"
    "  16\n"
    "  $ kthsmooth --count 2^63-1\n"
    "  309731236\n"
    "  $ kthsmooth --rank 20 16\n"
    "  3\n"
    "  $ kthsmooth --list 20 1 3\n"
    "  19\n"
    "  17\n"
    "  16\n"
    "  $ printf '20 3\\n1e18 10\\n' | kthsmooth --batch\n"
    "  16\n"
    "  760231058654565217\n"};

enum class mode { answer, count, rank, list };

// What a line or the operands of each mode hold: its fields, of which the
// first `least` are needed.
struct shape {
  std::size_t least, most;
};
constexpr shape shape_of(mode m) {
  switch (m) {
    case mode::answer: return {1, 2};
    case mode::count: return {1, 1};
    case mode::rank: return {2, 2};
    case mode::list: return {1, 3};
  }
  return {0, 0};
}

// The numbers of `fields`, in order, or why they are not numbers. Missing
// optional fields are left as they were.
std::optional<std::string> numbers(std::span<const std::string_view> fields, std::span<std::int64_t> out) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (auto why = numtools::expression_token(fields[i], out[i])) return why;
  }
  return std::nullopt;
}

// The answer of a query, a count or a rank to the fields of one line or the
// operands.
numtools::line_answer answer(mode m, std::span<const std::string_view> fields) {
  const shape s = shape_of(m);
  if (auto why = numtools::extra_field(fields, s.most)) return numtools::error{*why};
  if (fields.size() < s.least) return numtools::error{"missing operand"};
  std::int64_t v[2] = {0, 0};  // a missing K is 0: the largest
  if (auto why = numbers(fields, v)) return numtools::error{*why};
  if (m == mode::count) return std::to_string(kthsmooth::candidate_count(v[0]));
  if (m == mode::rank) return std::to_string(kthsmooth::count_at_least(v[0], v[1]));
  const auto r = kthsmooth::query(v[0], v[1]);
  if (const auto* e = std::get_if<numtools::error>(&r)) return *e;
  return std::to_string(std::get<std::int64_t>(r));
}

int list(std::span<const std::string_view> fields, unsigned threads, bool progress_on) {
  std::int64_t v[3] = {0, 1, INT64_MAX};
  if (auto why = numbers(fields, v)) numtools::fail(program.name, *why);
  const std::int64_t n = v[0], first = v[1];
  if (first < 1) numtools::fail(program.name, numtools::rank_below_one(first));
  // To a pipe, a 1 MiB buffer, so that the listing runs ahead of its reader.
  numtools::platform::widen_pipe(numtools::platform::standard_output);
  // Threads for a listing of 2^20 lines or more, for which one lister
  // builds the deep tables too, so that threads that cannot be had leave
  // behind nothing the one lister after them does not use; below that one
  // thread is the faster (bench/kthsmooth.sh --list).
  const std::int64_t last = std::min(v[2], kthsmooth::candidate_count(n));
  numtools::progress shown(program.name, progress_on, numtools::progress::unit::lines, "written",
                           std::max<std::int64_t>(last - first + 1, 0));
  std::atomic<std::int64_t>* const written = shown.counter();
  if (threads > 1 && first <= last && last - first + 1 >= std::int64_t{1} << 20) {
    // What fewer threads, or the one lister, need after threads that could
    // not be had is then not held in the heap.
    numtools::platform::return_large_blocks();
    const int err = kthsmooth::list_on_threads(n, first, last, threads, numtools::platform::standard_output, written);
    if (err == 0) return 0;
    if (err == EPIPE) return 1;  // a reader gone ends the listing quietly
    if (err > 0) numtools::fail(program.name, std::string("write error: ") + std::strerror(err));
    // Not the memory or the threads for two: one lister, below, which writes
    // the same bytes.
  }
  kthsmooth::lister candidates(n, first, v[2]);
  numtools::stream_writer out(program.name, numtools::platform::standard_output);
  std::int64_t lines = 0;
  for (auto batch = candidates.next(); !batch.empty(); batch = candidates.next()) {
    out.lines(batch);
    if (written != nullptr) written->store(lines += static_cast<std::int64_t>(batch.size()), std::memory_order_relaxed);
  }
  out.finish();
  return 0;
}

// The command line, read: the mode, whether a batch, the threads, and the
// numbers (an option's N first, then the operands).
struct command_line {
  mode what = mode::answer;
  bool batch = false;
  unsigned threads = 0;  // with none given: the CPUs this process may use
  bool threads_given = false;
  bool progress = false;
  std::vector<std::string_view> fields;
};

command_line read_command_line(int argc, char** argv) {
  using numtools::program_option;
  constexpr program_option options[] = {
      {"count", program_option::optional, 'c'},   {"rank", program_option::optional, 'r'},
      {"list", program_option::optional, 'l'},    {"batch", program_option::none, 'b'},
      {"threads", program_option::required, 'j'}, {"progress", program_option::none, 'P'}};
  command_line c;
  const char* n_argument = nullptr;  // --count=N, -cN and the like
  const auto operands = numtools::parse_command_line(program, argc, argv, options, [&](char letter, const char* arg) {
    if (letter == 'b' || letter == 'P') {
      (letter == 'b' ? c.batch : c.progress) = true;
      return;
    }
    if (letter == 'j') {
      c.threads = numtools::threads_option(program, arg);
      c.threads_given = true;
      return;
    }
    const mode chosen = letter == 'c' ? mode::count : letter == 'r' ? mode::rank : mode::list;
    if (c.what != mode::answer && c.what != chosen)
      numtools::usage_error(program, "--count, --rank and --list exclude each other");
    c.what = chosen;
    if (arg != nullptr) n_argument = arg;
  });
  if (n_argument != nullptr) c.fields.emplace_back(n_argument);
  c.fields.insert(c.fields.end(), operands.begin(), operands.end());
  if (!c.threads_given) c.threads = numtools::platform::usable_cpus();
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  numtools::exit_when_out_of_memory(program.name);
  const command_line c = read_command_line(argc, argv);
  const mode what = c.what;
  const std::vector<std::string_view>& fields = c.fields;
  numtools::exit_if_isa_refused(program.name);
  if (c.batch) {
    if (what == mode::list) numtools::usage_error(program, "--batch and --list exclude each other");
    if (!fields.empty()) numtools::usage_error(program, numtools::extra_operand(fields[0]));
    numtools::token_reader in(numtools::platform::standard_input);
    numtools::progress shown(program.name, c.progress, numtools::progress::unit::lines, "answered", -1);
    return numtools::run_batch(
        program, in, c.threads, [what](std::span<const std::string_view> line) { return answer(what, line); },
        shown.counter());
  }
  if (c.threads_given && what != mode::list) numtools::usage_error(program, "--threads goes with --batch or --list");
  if (c.progress && what != mode::list) numtools::usage_error(program, "--progress goes with --batch or --list");
  const shape s = shape_of(what);
  if (fields.size() > s.most) numtools::usage_error(program, numtools::extra_operand(fields[s.most]));
  if (what != mode::answer && fields.size() < s.least) {
    numtools::usage_error(
        program, fields.empty() ? "missing operand" : "missing operand after " + numtools::quoted(fields.back()));
  }
  if (what == mode::list) return list(fields, c.threads, c.progress);
  if (fields.empty()) {
    numtools::token_reader in(numtools::platform::standard_input);  // standard input: the answer has no newline
    return numtools::answer(program, in, kthsmooth::solve, [](std::int64_t a) {
      numtools::write_or_fail(program.name, numtools::platform::standard_output, std::to_string(a));
    });
  }
  const auto r = answer(what, fields);
  if (const auto* e = std::get_if<numtools::error>(&r)) numtools::fail(program.name, e->message);
  numtools::write_or_fail(program.name, numtools::platform::standard_output, std::get<std::string>(r) + "\n");
  return 0;
}
