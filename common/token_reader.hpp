#pragma once
// Splits an input into white-space separated tokens. The input is read in
// blocks into one fixed buffer and no token may be longer than `max_token`
// bytes, so memory is bounded whatever the input: an endless token (such as
// /dev/zero) ends in an error after max_token bytes, not in a growing buffer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace numtools {

// The white space that separates tokens: space, \t, \n, \v, \f, \r.
constexpr bool is_space(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

class token_reader {
 public:
  // The longest token accepted; a longer one is an error that says so.
  static constexpr std::size_t max_token = std::size_t{1} << 16;
  // That error, for a token (or its start) longer than max_token.
  static std::string too_long_message(std::string_view token);

  // Reads the file descriptor `fd` (not closed) as data arrives, so a token
  // typed on a terminal is seen as soon as the white space after it arrives.
  // A non-blocking descriptor is waited on when it has no data.
  explicit token_reader(int fd);
  // Reads `fd` at positions from byte `offset` on, leaving its file offset
  // alone, so that several readers can share one regular file.
  token_reader(int fd, std::int64_t offset);
  // For a reader made with an offset: drops what it holds and reads on from
  // `offset`, in the same buffer.
  void reposition(std::int64_t offset) noexcept;
  // Tokenises text already in memory (tests and fuzzing); `text` must outlive
  // the reader.
  explicit token_reader(std::string_view text) noexcept;
  // Takes each command-line operand as one token, as it stands (one holding
  // white space is then no number); `operands` must outlive the reader.
  explicit token_reader(std::span<char* const> operands) noexcept;

  // The next token, or nothing: at the end of the input, or on a failure
  // (a read error, or a token longer than max_token), which failure() then
  // describes. A failed read is never taken for the end of the input, so a
  // token cut by one is not returned. The view stays valid until the next call.
  std::optional<std::string_view> next();

  // Why next() gave nothing: empty at the end of the input, otherwise a
  // message such as "read error: <reason>".
  const std::string& failure() const noexcept { return failure_; }
  // For a failed read, its error number; 0 otherwise.
  int failure_code() const noexcept { return failure_code_; }

  // For a scanner of many tokens: the unread input up to and including its
  // last white space, so whole tokens only, reading more when it holds none
  // (at the end of the input, all that is left). Empty at the end of the
  // input or on a failure (a read error, or a token longer than max_token).
  // consume(n) then marks its first n bytes read. When padded() is true, the
  // 16 bytes before the view and the 64 after it are readable.
  std::string_view whole_tokens();
  void consume(std::size_t n) noexcept { begin_ += n; }
  bool padded() const noexcept { return fd_ >= 0; }
  // Where the unread input starts: in the file, for a reader made with an
  // offset; from where reading began, for one of a descriptor; in the text.
  std::int64_t position() const noexcept { return offset_ - static_cast<std::int64_t>(end_ - begin_); }
  // Whether the failure is a token longer than max_token (at position()),
  // not a read error.
  bool failed_on_length() const noexcept { return failed_on_length_; }

  // Lines, for a batch of queries, one a line.
  struct line {
    std::string_view text;  // without its newline, or a CR before it
    bool too_long = false;  // longer than max_token: text is its start only
  };
  // The next line; nothing at the end of the input or on a failure, which
  // failure() then describes. At the end of the input the last line counts
  // without a newline. The rest of a line too long to return is skipped in
  // bounded memory. The views returned stay valid while line_ready() was
  // true before each further call, that is until the reader reads again.
  std::optional<line> next_line();
  // Whether next_line() can answer without reading, so that a caller can
  // write what it owes before it waits for more input.
  bool line_ready() const noexcept;

  // Hands back what was read past the last token returned: on a seekable
  // descriptor the file offset is moved back to just after that token, so
  // that a following reader of the same descriptor sees the rest. On a pipe
  // or terminal what was read stays consumed (at most one block).
  void give_back() noexcept;

 private:
  bool fill();                            // reads more input after end_; false at end of input or failure
  bool too_long(std::string_view token);  // sets failure_ when it is

  std::span<char* const> operands_{};
  std::size_t next_operand_ = 0;
  bool from_operands_ = false;
  int fd_ = -1;
  std::int64_t offset_ = 0;  // of the byte after end_: the next pread's, or the bytes read so far
  bool positional_ = false;  // reads at offset_, not from the descriptor's position
  bool failed_on_length_ = false;
  int failure_code_ = 0;
  std::unique_ptr<char[]> storage_;
  const char* data_ = nullptr;
  std::size_t begin_ = 0;  // first unconsumed byte
  std::size_t end_ = 0;    // one past the last byte read
  bool eof_ = false;
  bool skipping_ = false;  // in the rest of a line that was too long
  std::string failure_;
};

}  // namespace numtools
