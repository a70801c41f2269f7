#include "token_reader.hpp"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace numtools {

namespace {
constexpr std::size_t block_size = std::size_t{1} << 16;
}

token_reader::token_reader(int fd) : fd_(fd), storage_(block_size), data_(storage_.data()) {}

token_reader::token_reader(std::string_view text) noexcept
    : data_(text.data()), end_(text.size()), eof_(true) {}

bool token_reader::fill() {
  if (eof_) return false;
  // Keep the unconsumed tail (a token cut by the block boundary) at the front.
  if (begin_ > 0) {
    std::memmove(storage_.data(), storage_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (storage_.size() - end_ < block_size / 2) storage_.resize(storage_.size() * 2);
  data_ = storage_.data();
  for (;;) {
    const ssize_t got = ::read(fd_, storage_.data() + end_, storage_.size() - end_);
    if (got > 0) {
      end_ += static_cast<std::size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error_ = errno;
    eof_ = true;
    return false;
  }
}

std::optional<std::string_view> token_reader::next() {
  for (;;) {
    while (begin_ < end_ && is_space(data_[begin_])) ++begin_;
    if (begin_ < end_) break;
    if (!fill()) return std::nullopt;
  }
  std::size_t stop = begin_;
  for (;;) {
    while (stop < end_ && !is_space(data_[stop])) ++stop;
    if (stop < end_) break;
    // The token may go on in the next block; fill() moves it to begin_.
    const std::size_t scanned = stop - begin_;
    if (!fill()) {
      stop = end_;
      break;
    }
    stop = begin_ + scanned;
  }
  const std::string_view token(data_ + begin_, stop - begin_);
  begin_ = stop;
  return token;
}

}  // namespace numtools
