#include "stream_writer.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli.hpp"
#include "platform.hpp"

namespace numtools {

stream_writer::stream_writer(std::string_view name, int fd) : name_(name), fd_(fd), buffer_(new char[capacity]) {}

void stream_writer::flush() {
  const int err = platform::write_all(fd_, {buffer_.get(), used_});
  if (err == EPIPE) std::exit(1);
  if (err != 0) fail(name_, std::string("write error: ") + std::strerror(err));
  used_ = 0;
}

}  // namespace numtools
