#include "token_reader.hpp"

#include <cstring>

#include "messages.hpp"
#include "platform.hpp"

namespace numtools {

namespace {
// A read asks for at least this much. The buffer holds a whole token of
// max_token bytes that began at the end of one block, plus the next block.
constexpr std::size_t block_size = std::size_t{1} << 16;
constexpr std::size_t capacity = token_reader::max_token + block_size;
// Readable bytes before and after the data, for scanners that load whole
// words across the edges of a token.
constexpr std::size_t pad_before = 16, pad_after = 64;
// How much of a line too long to return is shown.
constexpr std::size_t shown_of_long = 64;
}  // namespace

token_reader::token_reader(int fd)
    : fd_(fd), storage_(new char[pad_before + capacity + pad_after]), data_(storage_.get() + pad_before) {
  std::memset(storage_.get(), 0, pad_before + pad_after);  // what a scanner may read before any data
}

token_reader::token_reader(int fd, std::int64_t offset) : token_reader(fd) {
  offset_ = offset;
  positional_ = true;
}

void token_reader::reposition(std::int64_t offset) noexcept {
  offset_ = offset;
  begin_ = end_ = 0;
  eof_ = false;
  failure_.clear();
  failure_code_ = 0;
  failed_on_length_ = false;
}

token_reader::token_reader(std::string_view text) noexcept
    : offset_(static_cast<std::int64_t>(text.size())), data_(text.data()), end_(text.size()), eof_(true) {}

token_reader::token_reader(std::span<char* const> operands) noexcept
    : operands_(operands), from_operands_(true), eof_(true) {}

std::string token_reader::too_long_message(std::string_view token) {
  return quoted_start(token) + " is longer than " + std::to_string(max_token) + " bytes";
}

bool token_reader::too_long(std::string_view token) {
  if (token.size() <= max_token) return false;
  failure_ = too_long_message(token);
  failed_on_length_ = true;
  return true;
}

bool token_reader::fill() {
  if (eof_) return false;
  // Keep the unconsumed tail (a token cut by the block boundary, at most
  // max_token bytes) at the front, which leaves room for a whole block.
  char* const buffer = storage_.get() + pad_before;
  if (begin_ > 0) {
    std::memmove(buffer, buffer + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  const std::ptrdiff_t got = positional_ ? platform::read_at(fd_, buffer + end_, capacity - end_, offset_)
                                         : platform::read(fd_, buffer + end_, capacity - end_);
  if (got > 0) {
    end_ += static_cast<std::size_t>(got);
    offset_ += got;
    std::memset(buffer + end_, 0, pad_after);  // the padding a scanner may read after the data
    return true;
  }
  if (got < 0) {
    failure_code_ = static_cast<int>(-got);
    failure_ = read_error(failure_code_);
  }
  eof_ = true;
  return false;
}

std::optional<std::string_view> token_reader::next() {
  if (from_operands_) {
    if (next_operand_ == operands_.size()) return std::nullopt;
    const std::string_view token = operands_[next_operand_++];
    if (too_long(token)) return std::nullopt;
    return token;
  }
  for (;;) {
    while (begin_ < end_ && is_space(data_[begin_])) ++begin_;
    if (begin_ < end_) break;
    if (!fill()) return std::nullopt;
  }
  std::size_t stop = begin_;
  for (;;) {
    while (stop < end_ && stop - begin_ <= max_token && !is_space(data_[stop])) ++stop;
    if (too_long(std::string_view(data_ + begin_, stop - begin_))) return std::nullopt;
    if (stop < end_) break;
    // The token may go on in the next block; fill() moves it to begin_.
    const std::size_t scanned = stop - begin_;
    if (!fill()) {
      if (!failure_.empty()) return std::nullopt;  // cut by a failed read
      stop = end_;
      break;
    }
    stop = begin_ + scanned;
  }
  const std::string_view token(data_ + begin_, stop - begin_);
  begin_ = stop;
  return token;
}

std::string_view token_reader::whole_tokens() {
  if (from_operands_) return {};
  for (;;) {
    std::size_t last = end_;  // one past the last white space
    while (last > begin_ && !is_space(data_[last - 1])) --last;
    if (last > begin_) return {data_ + begin_, last - begin_};
    // No white space: one token, which may go on in the next block.
    if (too_long(std::string_view(data_ + begin_, end_ - begin_))) return {};
    if (!fill()) {
      if (!failure_.empty()) return {};
      return {data_ + begin_, end_ - begin_};
    }
  }
}

namespace {
// A line's length from `from`, or npos when no newline is in [from, end).
std::size_t line_length(const char* data, std::size_t from, std::size_t end) {
  if (from == end) return std::string_view::npos;
  const void* nl = std::memchr(data + from, '\n', end - from);
  return nl == nullptr ? std::string_view::npos
                       : static_cast<std::size_t>(static_cast<const char*>(nl) - (data + from));
}
// Whether `n` bytes of a line from `from` hold more than max_token, not
// counting a CR at their end: one before the newline is no part of the
// line, and one at the end of what is read so far may turn out to be.
bool longer_than_a_token(const char* from, std::size_t n) {
  return n - (n > 0 && from[n - 1] == '\r' ? 1 : 0) > token_reader::max_token;
}
}  // namespace

bool token_reader::line_ready() const noexcept {
  std::size_t at = begin_;
  if (skipping_) {
    const std::size_t n = line_length(data_, at, end_);
    if (n == std::string_view::npos) return eof_;
    at += n + 1;
  }
  return line_length(data_, at, end_) != std::string_view::npos || longer_than_a_token(data_ + at, end_ - at) || eof_;
}

std::optional<token_reader::line> token_reader::next_line() {
  for (;;) {
    const char* const from = data_ + begin_;
    std::size_t n = line_length(data_, begin_, end_);
    const bool whole = n != std::string_view::npos;
    if (!whole) n = end_ - begin_;
    if (skipping_) {  // the rest of a line already reported
      begin_ += whole ? n + 1 : n;
      skipping_ = !whole;
      if (whole) continue;
    } else if (longer_than_a_token(from, n)) {
      begin_ += whole ? n + 1 : n;
      skipping_ = !whole;
      return line{{from, shown_of_long}, true};
    } else if (whole || (eof_ && n > 0)) {
      begin_ += whole ? n + 1 : n;
      std::string_view text(from, n);
      if (text.ends_with('\r')) text.remove_suffix(1);
      return line{text, false};
    }
    if (eof_) return std::nullopt;
    // When the input ends here, the loop takes the last line without its
    // newline; after a failed read there is none.
    if (!fill() && !failure_.empty()) return std::nullopt;
  }
}

void token_reader::give_back() noexcept {
  if (fd_ < 0 || begin_ == end_) return;
  if (platform::seek_by(fd_, -static_cast<std::int64_t>(end_ - begin_))) end_ = begin_;
}

}  // namespace numtools
