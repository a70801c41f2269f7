/*
 * Sends what lines() has buffered to the descriptor, or ends the program.
 */
#include "stream_writer.hpp"

#include "cli.hpp"
#include "platform.hpp"

namespace numtools {

stream_writer::stream_writer(std::string_view name, int fd) : name_(name), fd_(fd), buffer_(new char[capacity]) {}

void stream_writer::flush() {
  if (const int err = platform::write_all(fd_, {buffer_.get(), used_}); err != 0) exit_write_failed(name_, err);
  // Without this the same bytes would go out twice.
  used_ = 0;
}

}  // namespace numtools
