#pragma once
// The operating system, behind one seam: every call numtools makes to it
// for files, pipes, processors, locales and the end of the process goes
// through these functions, so that a port implements this header alone
// (platform_posix.cpp, platform_windows.cpp). Each function retries what a signal interrupts
// and waits on a non-blocking descriptor as a blocking one would wait, so
// callers see only data, the end, or an error number.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace numtools::platform {

inline constexpr int standard_input = 0, standard_output = 1, standard_error = 2;

// Reads up to `size` bytes from the descriptor's position: how many, 0 at
// the end of the input, or minus the error number.
std::ptrdiff_t read(int fd, char* into, std::size_t size) noexcept;
// The same from byte `offset` on, leaving the descriptor's position alone.
std::ptrdiff_t read_at(int fd, char* into, std::size_t size, std::int64_t offset) noexcept;

// Writes all of `bytes`, going on after a short write: 0, or the error
// number of the failure. On Windows each LF is written as CR LF.
int write_all(int fd, std::string_view bytes) noexcept;

// A file opened for reading (closed on exec): the descriptor, or -1 with
// the error number, EISDIR for a directory (which would open, but is no
// input).
struct opened {
  int fd = -1;
  int error = 0;
};
opened open_for_reading(const char* path) noexcept;
void close(int fd) noexcept;

// What a descriptor is: a regular file, its size and the position in it
// (-1 where it has none, as on a pipe), or the error number of the query.
struct file_state {
  bool regular = false;
  std::int64_t size = 0;
  std::int64_t position = -1;
  int error = 0;
};
file_state inspect(int fd) noexcept;
// Moves the position to `offset`, or by `delta` from where it is; false
// where the descriptor cannot seek.
bool seek_to(int fd, std::int64_t offset) noexcept;
bool seek_by(int fd, std::int64_t delta) noexcept;

// When fd is a pipe, asks for a 1 MiB pipe buffer (the usual most a user
// may set), so that the side that writes runs ahead of the side that reads
// instead of waiting for it at every 64 KiB. Best effort.
void widen_pipe(int fd) noexcept;

// Whether the descriptor is a terminal (a console on Windows), which shows a
// line redrawn in place after a CR.
bool is_terminal(int fd) noexcept;

// From now on large blocks are mapped and unmapped on their own, at a
// fixed size, so that a large block freed goes back to the system at once
// rather than staying in the heap (where the allocator would otherwise
// raise its threshold as they are freed). Best effort.
void return_large_blocks() noexcept;

// The CPUs this process may run on, at least 1.
unsigned usable_cpus() noexcept;

// strtold with '.' as the decimal point whatever the caller's locale: the
// conversion runs in the "C" locale, for this thread alone. errno as
// strtold sets it.
long double strtold_classic(const char* text) noexcept;

// The program's arguments in UTF-8: argv itself where the system passes
// them so (POSIX: bytes as they are), otherwise a copy made once for the
// life of the process. File names are passed on to open_for_reading as
// UTF-8.
char** utf8_arguments(int argc, char** argv) noexcept;

// Ends the process at once with `status`, running nothing more.
[[noreturn]] void exit_now(int status) noexcept;
// Waits for another thread to end the process.
[[noreturn]] void wait_for_exit() noexcept;

}  // namespace numtools::platform
