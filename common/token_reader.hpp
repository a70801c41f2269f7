#pragma once
// Splits an input into white-space separated tokens, reading it in fixed-size
// blocks so that memory stays bounded by the longest token, not the input.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace numtools {

// The white space that separates tokens: space, \t, \n, \v, \f, \r.
constexpr bool is_space(char c) noexcept {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

class token_reader {
 public:
  // Reads the file descriptor `fd` (not closed). Uses read(2), so a token typed
  // on a terminal is seen as soon as the white space after it arrives.
  explicit token_reader(int fd);
  // Tokenises text already in memory (tests and fuzzing); `text` must outlive
  // the reader.
  explicit token_reader(std::string_view text) noexcept;

  // The next token, or nothing at the end of the input or on a read error.
  // The view stays valid until the next call.
  std::optional<std::string_view> next();

  // The errno of a failed read, or 0.
  int error() const noexcept { return error_; }

 private:
  bool fill();  // reads more input after end_; false at end of input or error

  int fd_ = -1;
  std::vector<char> storage_;
  const char* data_ = nullptr;
  std::size_t begin_ = 0;  // first unconsumed byte
  std::size_t end_ = 0;    // one past the last byte read
  bool eof_ = false;
  int error_ = 0;
};

}  // namespace numtools
