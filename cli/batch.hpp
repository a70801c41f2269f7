#pragma once
// Batch mode: one query a line on standard input, one answer a line on
// standard output, in input order.

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "cli.hpp"
#include "token_reader.hpp"

namespace numtools {

// A line's answer, without its newline, or why it has none.
using line_answer = std::variant<std::string, error>;
// Answers the white-space separated fields of one line (at least one). It
// may be called on several threads at once.
using line_answerer = std::function<line_answer(std::span<const std::string_view> fields)>;

// Answers each line of `in` on up to `threads` threads: an answer goes to
// standard output, a line without one to standard error as "name: line L:
// message" (L counts every line from 1, blank ones included), and the batch
// goes on. Blank lines are skipped; a CR before a newline is dropped; a line
// longer than token_reader::max_token is an error for that line alone. All
// the answers to what has been read are written before the program waits
// for more input, so a client can write a line and wait for its answer.
// Returns the exit status: 0 when every line had an answer, 1 otherwise or
// after a read error (reported as "name: read error: <reason>"). When
// `answered` is given, the number of lines answered or reported so far is
// stored there as each is taken in order (for the progress line).
int run_batch(const program_info& program, token_reader& in, unsigned threads, const line_answerer& answer,
              std::atomic<std::int64_t>* answered = nullptr);

// The most fields a line may have for answerers that want at most `most`:
// the message for the first extra one, or nothing.
std::optional<std::string> extra_field(std::span<const std::string_view> fields, std::size_t most);

}  // namespace numtools
