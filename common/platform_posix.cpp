// The platform seam (platform.hpp) on POSIX systems: Linux and the like.

#include "platform.hpp"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <locale.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace numtools::platform {

namespace {

// Waits until fd can be read (POLLIN) or written (POLLOUT); an error or a
// hang-up shows in the call that follows.
bool wait_on(int fd, short events) noexcept {
  pollfd p{fd, events, 0};
  // A poll cut short by a signal counts as success: the caller repeats its read or write, and
  // comes back here if the descriptor is still not ready.
  return ::poll(&p, 1, -1) >= 0 || errno == EINTR;
}

template <class Read>
std::ptrdiff_t read_with(int fd, Read read_once) noexcept {
  for (;;) {
    const ssize_t got = read_once();
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    // When the wait itself fails, errno is by then poll's, and that is the error returned below.
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_on(fd, POLLIN)) continue;
    return -errno;
  }
}

}  // namespace

std::ptrdiff_t read(int fd, char* into, std::size_t size) noexcept {
  return read_with(fd, [&] { return ::read(fd, into, size); });
}

std::ptrdiff_t read_at(int fd, char* into, std::size_t size, std::int64_t offset) noexcept {
  return read_with(fd, [&] { return ::pread(fd, into, size, static_cast<off_t>(offset)); });
}

int write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      // A short write only moves the start on: of 10 bytes with 4 taken, the next round offers the
      // other 6.
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return EIO;  // write(2) makes no progress: nothing to wait for
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_on(fd, POLLOUT)) continue;
    return errno;
  }
  return 0;
}

opened open_for_reading(const char* path) noexcept {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {-1, errno};
  struct stat st {};
  // errno is taken here, before the close below can overwrite it.
  const int err = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (err == 0) return {fd, 0};
  ::close(fd);
  return {-1, err};
}

void close(int fd) noexcept { ::close(fd); }

file_state inspect(int fd) noexcept {
  struct stat st {};
  // The other fields keep their defaults: not regular, size 0, position -1.
  if (::fstat(fd, &st) != 0) return {.error = errno};
  // Seeking by 0 moves nothing and returns the position; on a pipe it fails, which gives position
  // -1 but leaves error at 0.
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  return {S_ISREG(st.st_mode), static_cast<std::int64_t>(st.st_size), at < 0 ? -1 : static_cast<std::int64_t>(at), 0};
}

bool seek_to(int fd, std::int64_t offset) noexcept { return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0; }
bool seek_by(int fd, std::int64_t delta) noexcept { return ::lseek(fd, static_cast<off_t>(delta), SEEK_CUR) >= 0; }

bool is_terminal(int fd) noexcept { return isatty(fd) == 1; }

void widen_pipe(int fd) noexcept {
  struct stat st {};
  // The result is ignored: a refused size leaves the pipe as it was.
  if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
}

void return_large_blocks() noexcept {
#ifdef __GLIBC__
  // Setting the threshold at all, here to 131072 bytes, turns off glibc's own adjusting of it.
  mallopt(M_MMAP_THRESHOLD, 128 << 10);
#endif
}

unsigned usable_cpus() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 1 ? static_cast<unsigned>(n) : 1;
}

long double strtold_classic(const char* text) noexcept {
  // Made once, on the first call, and kept for the life of the process; uselocale switches only
  // the calling thread to it.
  static const locale_t classic = ::newlocale(LC_ALL_MASK, "C", locale_t{});
  const locale_t before = ::uselocale(classic);
  const long double v = std::strtold(text, nullptr);
  // Keeps strtold's errno, such as ERANGE, from being changed by the switch back.
  const int err = errno;
  ::uselocale(before);
  errno = err;
  return v;
}

char** utf8_arguments(int, char** argv) noexcept { return argv; }

void exit_now(int status) noexcept { ::_exit(status); }

void wait_for_exit() noexcept {
  // pause returns after a signal handler has run, hence the loop.
  for (;;) ::pause();
}

}  // namespace numtools::platform
