// Batch mode: the lines already read are taken as one round, answered (on
// several threads when there are several lines and threads), and their
// answers written in input order before the next read, which may wait. A
// round holds at most max_round lines, so memory stays bounded whatever the
// input: the reader's buffer and a few hundred bytes a line of the round.

#include "batch.hpp"

#include <algorithm>
#include <vector>

#include "ordered_pipeline.hpp"
#include "progress.hpp"

namespace numtools {

namespace {

constexpr std::size_t max_round = 4096;
constexpr std::size_t max_fields = 8;  // more is an error whatever the answerer wants

struct job {
  std::int64_t number = 0;  // of the line
  std::string_view text;
  bool too_long = false;
  line_answer result;
};

void answer_one(job& j, const line_answerer& answer) {
  if (j.too_long) {
    j.result = error{token_reader::too_long_message(j.text)};
    return;
  }
  std::string_view fields[max_fields + 1];
  std::size_t n = 0;
  for (std::size_t i = 0; i < j.text.size() && n <= max_fields;) {
    while (i < j.text.size() && is_space(j.text[i])) ++i;
    const std::size_t start = i;
    while (i < j.text.size() && !is_space(j.text[i])) ++i;
    if (i > start) fields[n++] = j.text.substr(start, i - start);
  }
  if (n > max_fields) {
    j.result = error{extra_operand(fields[max_fields])};
    return;
  }
  j.result = answer(std::span<const std::string_view>(fields, n));
}

bool blank(std::string_view text) { return std::all_of(text.begin(), text.end(), is_space); }

}  // namespace

std::optional<std::string> extra_field(std::span<const std::string_view> fields, std::size_t most) {
  if (fields.size() <= most) return std::nullopt;
  return extra_operand(fields[most]);
}

int run_batch(const program_info& program, token_reader& in, unsigned threads, const line_answerer& answer,
              std::atomic<std::int64_t>* answered) {
  int status = 0;
  std::int64_t number = 0, done = 0;
  std::vector<job> round;
  std::string out;
  // A failed write ends the batch once the round's workers are stopped and
  // joined, never while they run.
  int write_failure = 0;
  const auto write = [&](int fd, std::string_view text) {
    if (write_failure == 0)
      write_failure = fd == platform::standard_error ? write_standard_error(text) : platform::write_all(fd, text);
    return write_failure == 0;
  };
  for (bool ended = false; !ended && write_failure == 0;) {
    // What is already read, or else one wait for more.
    do {
      const auto l = in.next_line();
      if (!l) {
        ended = true;
        break;
      }
      ++number;
      if (l->too_long || !blank(l->text)) round.push_back({number, l->text, l->too_long, {}});
    } while (round.size() < max_round && in.line_ready());
    // The lines on up to `threads` workers, or on this thread alone for
    // one, their answers taken in input order.
    const std::size_t workers = std::min<std::size_t>(threads, round.size());
    ordered_pipeline<bool> lines(round.size(), round.size());
    const auto answer_line = [&](std::size_t k, bool&) { answer_one(round[k], answer); };
    if (workers > 1) {
      lines.start(
          static_cast<unsigned>(workers), [] { return 0; }, [&](int, std::size_t k, bool& b) { answer_line(k, b); });
    }
    for (const job& j : round) {
      lines.next(answer_line);
      lines.release();
      if (answered != nullptr) answered->store(++done, std::memory_order_relaxed);
      if (const auto* a = std::get_if<std::string>(&j.result)) {
        out += *a;
        out += '\n';
        continue;
      }
      // The answers before it first, so that a terminal shows them in order.
      if (!write(platform::standard_output, out)) break;
      out.clear();
      const std::string line = std::string(program.name) + ": line " + std::to_string(j.number) + ": " +
                               std::get<error>(j.result).message + "\n";
      if (!write(platform::standard_error, line)) break;
      status = 1;
    }
    write(platform::standard_output, out);
    out.clear();
    round.clear();
  }
  if (write_failure != 0) exit_write_failed(program.name, write_failure);
  if (!in.failure().empty()) {
    write_or_fail(program.name, platform::standard_error, std::string(program.name) + ": " + in.failure() + "\n");
    status = 1;
  }
  return status;
}

}  // namespace numtools
