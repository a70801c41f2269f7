// run_program on Windows: the child is started with CreateProcessW and
// pipes for its standard streams, which threads of this process feed and
// drain while it runs. What it writes is handed back with LF line ends (the
// programs write CR LF on Windows), so that the tests compare the bytes
// they compare on POSIX.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "run_program.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <psapi.h>

namespace testing_support {

namespace {

std::wstring widened(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// An argument written so that the child's runtime splits it back as it is:
// in quotes when it holds white space or a quote (or is empty), each quote
// escaped, and backslashes doubled where a quote follows them.
std::wstring command_line_argument(const std::wstring& a) {
  if (!a.empty() && a.find_first_of(L" \t\n\v\"") == a.npos) return a;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : a) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(2 * backslashes, L'\\');
  out.push_back(L'"');
  return out;
}

// CR LF back to LF. A LF without its CR is kept visible, so that output
// with the wrong line end fails any comparison.
std::string with_lf_line_ends(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) {
      out += "<LF without CR>";
      continue;
    }
    out += s[i];
  }
  return out;
}

struct owned_handle {
  HANDLE h = nullptr;
  owned_handle() = default;
  explicit owned_handle(HANDLE handle) : h(handle) {}
  owned_handle(const owned_handle&) = delete;
  owned_handle& operator=(const owned_handle&) = delete;
  ~owned_handle() { reset(); }
  void reset() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
  }
};

// A pipe whose end `child_end` (0: read, 1: write) the child inherits.
void make_pipe(owned_handle& read_end, owned_handle& write_end, int child_end) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  if (!CreatePipe(&read_end.h, &write_end.h, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
  SetHandleInformation(child_end == 0 ? write_end.h : read_end.h, HANDLE_FLAG_INHERIT, 0);
}

HANDLE open_inherited(const std::string& path, DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE h = CreateFileW(widened(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  return h;
}

// Reads until the pipe ends, or until `limit` bytes (when > 0, counted
// with LF line ends) have come.
void drain(HANDLE from, std::string& into, std::size_t limit = 0) {
  char buffer[1 << 16];
  DWORD got = 0;
  while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    into.append(buffer, got);
    if (limit > 0 && with_lf_line_ends(into).size() >= limit) return;
  }
}

// A handle every write to fails, as /dev/full's do on POSIX: a file
// opened for reading only.
HANDLE unwritable_handle() {
  const std::string path = scratch_path("numtools_unwritable");
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE h =
      CreateFileW(widened(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  return h;
}

// A pipe end the child writes to, one whose writes fail, or none.
void output_end(stream how, owned_handle& read_end, owned_handle& write_end) {
  switch (how) {
    case stream::pipe:
    case stream::reader_gone: make_pipe(read_end, write_end, 1); return;
    case stream::unwritable: write_end.h = unwritable_handle(); return;
    case stream::closed: return;
  }
}

// The environment block of this process with `extra` (NAME=VALUE) added.
std::wstring environment_with(const std::vector<std::string>& extra) {
  std::wstring block;
  if (wchar_t* const here = GetEnvironmentStringsW()) {
    const wchar_t* at = here;
    while (*at != L'\0') {
      const std::wstring entry(at);
      block += entry;
      block += L'\0';
      at += entry.size() + 1;
    }
    FreeEnvironmentStringsW(here);
  }
  for (const auto& e : extra) {
    block += widened(e);
    block += L'\0';
  }
  block += L'\0';
  return block;
}

}  // namespace

run_result run_program(const std::string& path, const std::string& input, const run_options& options) {
  // What Windows offers no equivalent of here: a test that asks for it must
  // skip on Windows, never pass without it.
  if (options.memory_limit > 0 || options.nonblocking_input || options.nonblocking_output) {
    throw std::logic_error("run_program: memory limits and non-blocking pipes are POSIX-only");
  }
  owned_handle in_read, in_write, out_read, out_write, err_read, err_write;
  if (options.stdin_path.empty())
    make_pipe(in_read, in_write, 0);
  else
    in_read.h = open_inherited(options.stdin_path, GENERIC_READ);
  // A standard input file is held on to, so that the offset the child
  // leaves in it (the file object is shared) can be read back.
  owned_handle stdin_file;
  if (!options.stdin_path.empty() && !DuplicateHandle(GetCurrentProcess(), in_read.h, GetCurrentProcess(),
                                                      &stdin_file.h, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    throw std::runtime_error("DuplicateHandle failed");
  }
  if (options.stdout_path.empty())
    output_end(options.stdout_stream, out_read, out_write);
  else
    out_write.h = open_inherited(options.stdout_path, GENERIC_WRITE);
  output_end(options.stderr_stream, err_read, err_write);

  std::wstring command = command_line_argument(widened(path));
  for (const auto& a : options.args) command += L" " + command_line_argument(widened(a));
  if (command.size() > 32767) {
    throw std::length_error("run_program: a command line of " + std::to_string(command.size()) +
                            " characters, past the 32767 of Windows");
  }
  std::wstring environment = environment_with(options.env);
  // A reader that is gone is gone before the child starts: closed after it,
  // a child that writes first would still find a reader in us.
  if (options.stdout_stream == stream::reader_gone) out_read.reset();
  if (options.stderr_stream == stream::reader_gone) err_read.reset();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read.h;
  startup.hStdOutput = out_write.h;
  startup.hStdError = err_write.h;
  PROCESS_INFORMATION child{};
  // Wine fails a CreateProcess now and then with ERROR_INTERNAL_ERROR when
  // many processes start at once; that one is tried again, a few times.
  for (int attempt = 1;; ++attempt) {
    if (CreateProcessW(widened(path).c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       environment.data(), nullptr, &startup, &child)) {
      break;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR || attempt == 5) {
      throw std::runtime_error("CreateProcess failed for " + path + ": error " + std::to_string(error));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100 * attempt));
  }
  owned_handle process(child.hProcess), thread(child.hThread);
  // Only the child holds its ends now: each pipe ends when the child does.
  in_read.reset(), out_write.reset(), err_write.reset();

  run_result result;
  std::thread feeder([&] {
    std::vector<std::string> chunks{input};
    chunks.insert(chunks.end(), options.later_input.begin(), options.later_input.end());
    for (std::size_t k = 0; k < chunks.size() && in_write.h != nullptr; ++k) {
      if (k > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options.pause_ms));
      DWORD put = 0;
      // The child may stop reading early: a broken pipe ends the feeding.
      if (!chunks[k].empty() &&
          !WriteFile(in_write.h, chunks[k].data(), static_cast<DWORD>(chunks[k].size()), &put, nullptr)) {
        break;
      }
    }
    in_write.reset();
  });
  std::thread err_reader([&] {
    if (err_read.h != nullptr) drain(err_read.h, result.err);
  });
  if (options.read_delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options.read_delay_ms));
  std::thread out_reader([&] {
    if (out_read.h == nullptr) return;
    drain(out_read.h, result.out, options.stdout_read_limit);
    // A reader that stops early: the child's next write meets a closed pipe.
    if (options.stdout_read_limit > 0) out_read.reset();
  });
  bool killed = false;
  if (WaitForSingleObject(process.h, static_cast<DWORD>(options.timeout_seconds) * 1000) == WAIT_TIMEOUT) {
    TerminateProcess(process.h, 128 + 9);  // a hang: the pipes close when the child is gone
    WaitForSingleObject(process.h, INFINITE);
    killed = true;
  }
  out_reader.join();
  err_reader.join();
  feeder.join();
  DWORD code = 0;
  GetExitCodeProcess(process.h, &code);
  result.status = killed ? 128 + 9 : static_cast<int>(code);
  PROCESS_MEMORY_COUNTERS memory{};
  if (K32GetProcessMemoryInfo(process.h, &memory, sizeof memory)) {
    result.peak_kb = static_cast<long>(memory.PeakWorkingSetSize / 1024);
  }
  LARGE_INTEGER offset{};
  if (stdin_file.h != nullptr && SetFilePointerEx(stdin_file.h, LARGE_INTEGER{}, &offset, FILE_CURRENT)) {
    result.stdin_offset = offset.QuadPart;
  }
  result.out = with_lf_line_ends(result.out);
  result.err = with_lf_line_ends(result.err);
  if (options.stdout_read_limit > 0 && result.out.size() > options.stdout_read_limit)
    result.out.resize(options.stdout_read_limit);
  return result;
}

std::string unwritable_reason() { return std::strerror(EACCES); }

struct child_session::state {
  owned_handle process, to_child, from_child;
};

child_session::child_session(const std::string& path, const std::vector<std::string>& args)
    : state_(std::make_unique<state>()) {
  owned_handle in_read, out_write;
  make_pipe(in_read, state_->to_child, 0);
  make_pipe(state_->from_child, out_write, 1);
  std::wstring command = command_line_argument(widened(path));
  for (const auto& a : args) command += L" " + command_line_argument(widened(a));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read.h;
  startup.hStdOutput = out_write.h;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(widened(path).c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &child)) {
    throw std::runtime_error("CreateProcess failed for " + path + ": error " + std::to_string(GetLastError()));
  }
  state_->process.h = child.hProcess;
  CloseHandle(child.hThread);
}

child_session::~child_session() {
  if (state_->process.h != nullptr) {
    TerminateProcess(state_->process.h, 128 + 9);
    finish();
  }
}

void child_session::send(std::string_view text) {
  DWORD put = 0;
  if (state_->to_child.h != nullptr && !text.empty())
    WriteFile(state_->to_child.h, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
}

// A pipe has no wait with a deadline of its own here: what it holds is
// looked at every few milliseconds.
std::string child_session::receive(std::size_t bytes) {
  std::string raw;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (with_lf_line_ends(raw).size() < bytes && std::chrono::steady_clock::now() < deadline) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(state_->from_child.h, nullptr, 0, nullptr, &waiting, nullptr)) break;
    if (waiting == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    char buffer[256];
    DWORD got = 0;
    if (!ReadFile(state_->from_child.h, buffer, std::min<DWORD>(waiting, sizeof buffer), &got, nullptr) || got == 0)
      break;
    raw.append(buffer, got);
  }
  return with_lf_line_ends(raw);
}

int child_session::finish() {
  state_->to_child.reset();
  WaitForSingleObject(state_->process.h, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(state_->process.h, &code);
  state_->process.reset();
  state_->from_child.reset();
  return static_cast<int>(code);
}

std::string scratch_path(const std::string& name) {
  return ::testing::TempDir() + name + "_" + std::to_string(GetCurrentProcessId());
}

}  // namespace testing_support
