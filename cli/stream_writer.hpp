#pragma once
// Lines of non-negative decimals written to a file descriptor through a
// buffer, for output too long to form whole (a listing).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "decimal.hpp"

namespace numtools {

// Non-negative decimal lines written to a file descriptor through a 64 KiB buffer, for
// output too long to form whole. A failed write is "name: write error:
// <reason>", status 1. A reader that went away is no error to report: SIGPIPE
// ends the program as it would any, and where it is ignored, EPIPE ends it
// quietly with status 1.
class stream_writer {
 public:
  stream_writer(std::string_view name, int fd);
  // Writes each of `values`, all non-negative, on a line of its own. The
  // buffer's state is held in locals: in the members it would be reloaded
  // after every store of digits, since a char store may alias anything.
  void lines(std::span<const std::int64_t> values) {
    char* const buffer = buffer_.get();
    leading_digits leading = leading_;
    while (!values.empty()) {
      if (capacity - used_ < line_room) flush();
      // As many values as the buffer holds at their longest go without a
      // check each.
      const auto run = values.first(std::min(values.size(), (capacity - used_) / line_room));
      used_ = static_cast<std::size_t>(write_lines(buffer + used_, run, leading) - buffer);
      values = values.subspan(run.size());
    }
    leading_ = leading;
  }
  void finish() { flush(); }

 private:
  static constexpr std::size_t capacity = std::size_t{1} << 16;
  void flush();

  std::string_view name_;
  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  leading_digits leading_;  // consecutive values often share their leading digits
};

}  // namespace numtools
