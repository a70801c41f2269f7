// The platform seam (platform.hpp) on Windows. Descriptors are the C
// runtime's, but every read, write and seek goes to the Win32 handle under
// the descriptor, so the runtime's text mode never applies: input is read
// as the bytes it holds (a CR is white space like any other, 0x1A is an
// ordinary byte), the same on any number of threads and for a file named,
// redirected or piped, and the byte offsets in messages are the file's. On
// output each LF is written as CR LF, the line end of Windows text; to a
// console the UTF-8 text is written as UTF-16, which shows it whatever the
// console's code page. Error numbers are the C runtime's (its strerror
// gives the messages), Win32 errors mapped to them.

#ifndef NOMINMAX
#define NOMINMAX  // std::min, not the macro
#endif
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <io.h>

#include "platform.hpp"

namespace numtools::platform {

namespace {

HANDLE handle_of(int fd) noexcept { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool is_file(HANDLE h) noexcept { return GetFileType(h) == FILE_TYPE_DISK; }

// The error number for a Win32 error. A pipe whose other end is gone is
// EPIPE, as on POSIX, so that a reader that stops early ends a listing
// quietly: ERROR_NO_DATA while it closes, ERROR_BROKEN_PIPE once it has,
// and ERROR_PIPE_NOT_CONNECTED (what Wine gives for a Unix pipe's EPIPE).
int error_number(DWORD e) noexcept {
  switch (e) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED: return EPIPE;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_DIRECTORY: return EISDIR;
    default: return EIO;
  }
}

// The file pointer of a handle is shared by every reader of it, and a
// ReadFile at an offset on a synchronous handle moves it. Positional reads
// put it back, under this lock, which seeks and queries take too, so that
// the position is only ever the one the caller set. Reads of one
// synchronous handle are serialised by Windows in any case.
std::mutex position_lock;

bool file_pointer(HANDLE h, std::int64_t& at) noexcept {
  LARGE_INTEGER here{};
  if (!SetFilePointerEx(h, LARGE_INTEGER{}, &here, FILE_CURRENT)) return false;
  at = here.QuadPart;
  return true;
}

bool move_file_pointer(HANDLE h, std::int64_t to, DWORD from) noexcept {
  LARGE_INTEGER distance{};
  distance.QuadPart = to;
  return SetFilePointerEx(h, distance, nullptr, from) != 0;
}

// One ReadFile of at most `size` bytes, at `at` when it is given: how many,
// 0 at the end, or minus the error number. A pipe whose writer has closed
// is at its end; a non-blocking (PIPE_NOWAIT) pipe with nothing in it is
// waited on.
std::ptrdiff_t read_once(HANDLE h, char* into, std::size_t size, const std::int64_t* at) noexcept {
  if (h == INVALID_HANDLE_VALUE) return -EBADF;
  const auto ask = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
  for (;;) {
    OVERLAPPED where{};
    if (at != nullptr) {
      where.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(*at));
      where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(*at) >> 32);
    }
    DWORD got = 0;
    if (ReadFile(h, into, ask, &got, at != nullptr ? &where : nullptr)) return static_cast<std::ptrdiff_t>(got);
    const DWORD e = GetLastError();
    if (e == ERROR_HANDLE_EOF || e == ERROR_BROKEN_PIPE) return 0;
    // ERROR_NO_DATA is a PIPE_NOWAIT pipe that is empty for now, or else one
    // being closed by its writer.
    DWORD state = 0;
    if (e == ERROR_NO_DATA && GetNamedPipeHandleState(h, &state, nullptr, nullptr, nullptr, nullptr, 0) &&
        (state & PIPE_NOWAIT) != 0) {
      Sleep(1);
      continue;
    }
    if (e == ERROR_NO_DATA) return 0;
    return -error_number(e);
  }
}

// Writes all of `bytes` to the handle as they are: 0 or the error number.
int write_raw(HANDLE h, const char* bytes, std::size_t size) noexcept {
  while (size > 0) {
    DWORD put = 0;
    const auto ask = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
    if (!WriteFile(h, bytes, ask, &put, nullptr)) return error_number(GetLastError());
    if (put == 0) {  // a full PIPE_NOWAIT pipe: wait for its reader
      Sleep(1);
      continue;
    }
    bytes += put;
    size -= put;
  }
  return 0;
}

// UTF-8 to a console, as UTF-16 in pieces cut between characters.
int write_console(HANDLE h, std::string_view text) noexcept {
  constexpr std::size_t piece = 2048;
  wchar_t wide[piece + 1];
  while (!text.empty()) {
    std::size_t n = text.size() < piece ? text.size() : piece;
    if (n < text.size()) {
      while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80) --n;  // a character's continuation
      if (n == 0) n = piece;
    }
    const int got = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(n), wide, static_cast<int>(piece));
    DWORD put = 0;
    if (got > 0 && !WriteConsoleW(h, wide, static_cast<DWORD>(got), &put, nullptr)) return error_number(GetLastError());
    text.remove_prefix(n);
  }
  return 0;
}

}  // namespace

std::ptrdiff_t read(int fd, char* into, std::size_t size) noexcept {
  return read_once(handle_of(fd), into, size, nullptr);
}

std::ptrdiff_t read_at(int fd, char* into, std::size_t size, std::int64_t offset) noexcept {
  const HANDLE h = handle_of(fd);
  const std::lock_guard hold(position_lock);
  std::int64_t before = 0;
  const bool restore = file_pointer(h, before);
  const std::ptrdiff_t got = read_once(h, into, size, &offset);
  if (restore) move_file_pointer(h, before, FILE_BEGIN);
  return got;
}

int write_all(int fd, std::string_view bytes) noexcept {
  const HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) return EBADF;
  DWORD mode = 0;
  if (GetConsoleMode(h, &mode)) {
    std::string_view rest = bytes;
    while (!rest.empty()) {  // LF as CR LF, without copying the rest
      const std::size_t line = rest.find('\n');
      if (const int err = write_console(h, rest.substr(0, line)); err != 0) return err;
      if (line == rest.npos) break;
      if (const int err = write_console(h, "\r\n"); err != 0) return err;
      rest.remove_prefix(line + 1);
    }
    return 0;
  }
  // Elsewhere through a buffer on the stack (nothing is allocated: the line
  // for a failed allocation is written here too), each LF as CR LF.
  char buffer[1 << 14];
  std::size_t used = 0;
  for (const char c : bytes) {
    if (used + 2 > sizeof buffer) {
      if (const int err = write_raw(h, buffer, used); err != 0) return err;
      used = 0;
    }
    if (c == '\n') buffer[used++] = '\r';
    buffer[used++] = c;
  }
  return write_raw(h, buffer, used);
}

opened open_for_reading(const char* path) noexcept {
  // The name is UTF-8 (as utf8_arguments gives it); Windows names are UTF-16.
  std::wstring wide;
  try {
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (n <= 0) return {-1, ENOENT};  // not UTF-8: no file has that name
    wide.resize(static_cast<std::size_t>(n));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), n);
  } catch (...) {
    return {-1, ENOMEM};
  }
  // _O_NOINHERIT: a program started later does not get it (close on exec).
  const int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd >= 0) return {fd, 0};
  const int err = errno;
  // A directory cannot be opened as a file at all: say what it is.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {-1, EISDIR};
  return {-1, err};
}

void close(int fd) noexcept { _close(fd); }

file_state inspect(int fd) noexcept {
  const HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) return {.error = EBADF};
  const DWORD type = GetFileType(h);
  if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return {.error = error_number(GetLastError())};
  if (type != FILE_TYPE_DISK) return {};
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h, &size)) return {.error = error_number(GetLastError())};
  const std::lock_guard hold(position_lock);
  std::int64_t at = -1;
  if (!file_pointer(h, at)) at = -1;
  return {true, size.QuadPart, at, 0};
}

// Only a file has a position: SetFilePointerEx on a pipe may not fail.
bool seek_to(int fd, std::int64_t offset) noexcept {
  const HANDLE h = handle_of(fd);
  const std::lock_guard hold(position_lock);
  return offset >= 0 && is_file(h) && move_file_pointer(h, offset, FILE_BEGIN);
}

bool seek_by(int fd, std::int64_t delta) noexcept {
  const HANDLE h = handle_of(fd);
  const std::lock_guard hold(position_lock);
  std::int64_t at = 0;
  return is_file(h) && file_pointer(h, at) && at + delta >= 0 && move_file_pointer(h, at + delta, FILE_BEGIN);
}

// A pipe's buffer is fixed when it is made.
bool is_terminal(int fd) noexcept {
  DWORD mode = 0;
  const HANDLE h = handle_of(fd);
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

void widen_pipe(int) noexcept {}

// The C runtime's heap hands large blocks to the system and back on its
// own: nothing to set.
void return_large_blocks() noexcept {}

unsigned usable_cpus() noexcept {
  // The affinity mask covers the process's group of at most 64 processors.
  // A process nobody restricted may run on every group (as Windows 11
  // schedules one); a process whose threads are in several groups has no
  // mask at all.
  DWORD_PTR process = 0, system = 0;
  const DWORD all = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  if (process == 0 || process == system) return all > 1 ? static_cast<unsigned>(all) : 1;
  const int n = std::popcount(process);
  return n > 1 ? static_cast<unsigned>(n) : 1;
}

namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// A decimal real [sign] digits [. digits] [(e | E) [sign] digits] with its
// point moved into the exponent ("-12.5e3" is "-125e2"): the same value,
// which strtold then reads in any locale, having no point to read. Empty
// for text of another form, or with no point.
std::string without_point(std::string_view s) {
  std::size_t i = s.empty() || (s[0] != '+' && s[0] != '-') ? 0 : 1;
  const std::size_t whole = i;
  while (i < s.size() && is_digit(s[i])) ++i;
  if (i == s.size() || s[i] != '.') return {};
  const std::size_t point = i++;
  while (i < s.size() && is_digit(s[i])) ++i;
  const std::size_t end_of_digits = i;
  if (end_of_digits - whole == 1) return {};  // the point alone
  // An exponent past 2^40 decides as its exact value would: the digits are
  // far fewer than 2^40 - 2^62 leaves no room for.
  std::int64_t exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t first = i;
    for (; i < s.size() && is_digit(s[i]); ++i)
      exponent = std::min<std::int64_t>(exponent * 10 + (s[i] - '0'), 1LL << 40);
    if (i == first) return {};
    if (negative) exponent = -exponent;
  }
  if (i != s.size()) return {};
  exponent -= static_cast<std::int64_t>(end_of_digits - point - 1);
  std::string out(s.substr(0, point));
  out += s.substr(point + 1, end_of_digits - point - 1);
  out += 'e';
  out += std::to_string(exponent);
  return out;
}

}  // namespace

// The C runtime's strtold reads the decimal point of the locale that
// setlocale set, for every thread: a decimal real is handed to it without
// a point, so that none is read. Other text (which numtools never passes)
// is read in the caller's locale.
long double strtold_classic(const char* text) noexcept {
  try {
    const std::string plain = without_point(text);
    return std::strtold(plain.empty() ? text : plain.c_str(), nullptr);
  } catch (...) {
    errno = ENOMEM;
    return 0;
  }
}

char** utf8_arguments(int argc, char** argv) noexcept {
  // The runtime's argv is in the ANSI code page, which cannot hold every
  // name; the command line itself is UTF-16. Its arguments are split as the
  // runtime splits them after the program's name, and made UTF-8 once, for
  // the life of the process. Should anything fail, argv stays as it is.
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return argv;
  char** utf8 =
      count == argc ? static_cast<char**>(std::calloc(static_cast<std::size_t>(argc) + 1, sizeof(char*))) : nullptr;
  for (int i = 0; utf8 != nullptr && i < argc; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    utf8[i] = n > 0 ? static_cast<char*>(std::malloc(static_cast<std::size_t>(n))) : nullptr;
    if (utf8[i] == nullptr || WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, utf8[i], n, nullptr, nullptr) != n) {
      utf8 = nullptr;  // what was made is left: this runs once
    }
  }
  LocalFree(wide);
  if (utf8 == nullptr) return argv;
  utf8[0] = argv[0];  // the program's name as the runtime gives it
  return utf8;
}

void exit_now(int status) noexcept {
  // Nothing more runs: no atexit handler and no DLL's detach, which could
  // wait for a lock held by another thread that is stopped with the rest.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  _exit(status);
}

void wait_for_exit() noexcept {
  for (;;) Sleep(INFINITE);
}

}  // namespace numtools::platform
