#pragma once
// Runs a built program as a child process with a given standard input and
// captures what it writes and how it ends: with fork and pipes on POSIX
// (run_program.cpp), CreateProcess and pipes on Windows
// (run_program_windows.cpp), where what it writes is handed back with LF
// line ends. A test that needs what only POSIX has says so with
// POSIX_ONLY, and is skipped on Windows.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#define POSIX_ONLY(what) GTEST_SKIP() << "needs " what ", which only POSIX has"
#else
#define POSIX_ONLY(what) static_cast<void>(0)
#endif

// A cross build for a POSIX target runs its programs under an emulator
// (NUMTOOLS_EMULATOR, the command, set by the build): run_program starts
// them through it. A test that needs what the emulator does not give as the
// target would (the program's own peak memory, its address-space limit)
// says so with NATIVE_ONLY, and is skipped there.
#ifdef NUMTOOLS_EMULATOR
#define NATIVE_ONLY(what) GTEST_SKIP() << "needs " what ", which the emulator (" NUMTOOLS_EMULATOR ") does not give"
#else
#define NATIVE_ONLY(what) static_cast<void>(0)
#endif

namespace testing_support {

struct run_result {
  std::string out;
  std::string err;
  int status = -1;              // exit status, or 128 + signal number when killed
  long peak_kb = 0;             // the child's peak resident memory (working set on Windows)
  long long stdin_offset = -1;  // with a stdin_path: the file offset the child left behind
};

// How the child's standard output or error is given to it: a pipe this
// process reads, a pipe whose reader is gone before the child starts, one
// whose every write fails (/dev/full on POSIX, a handle opened for reading
// only on Windows), or none at all.
enum class stream { pipe, reader_gone, unwritable, closed };

struct run_options {
  std::vector<std::string> args{};      // after the program name
  std::string stdin_path{};             // when set, standard input is this file, not the input
  std::string stdout_path{};            // when set, standard output goes to this file
  stream stdout_stream = stream::pipe;  // without a stdout_path
  stream stderr_stream = stream::pipe;
  std::size_t stdout_read_limit = 0;       // when > 0, the output pipe is closed once this much is read
  bool sigpipe_ignored = false;            // the child starts with SIGPIPE ignored (POSIX; Windows has none)
  bool nonblocking_input = false;          // the child's standard input pipe is O_NONBLOCK (POSIX only)
  bool nonblocking_output = false;         // the child's standard output pipe is O_NONBLOCK (POSIX only)
  int read_delay_ms = 0;                   // before the first read of the child's output
  std::vector<std::string> later_input{};  // written after the input, each after a pause
  int pause_ms = 300;
  long memory_limit = 0;           // RLIMIT_AS in bytes when > 0 (POSIX only)
  int timeout_seconds = 60;        // then the child is killed (status 128 + 9)
  std::vector<std::string> env{};  // NAME=VALUE, added to the child's environment
};

run_result run_program(const std::string& path, const std::string& input, const run_options& options = {});

// Why a write to a stream::unwritable output fails, as strerror words it.
std::string unwritable_reason();

// A child with pipes on its standard input and output, for a test that
// talks with it: it writes a line, waits for the answer, then writes the
// next. The child is killed if it is still running when this ends.
class child_session {
 public:
  child_session(const std::string& path, const std::vector<std::string>& args);
  ~child_session();
  child_session(const child_session&) = delete;
  child_session& operator=(const child_session&) = delete;

  void send(std::string_view text);
  // What the child writes (with LF line ends) until `bytes` have come, it
  // closes its output, or 20 seconds pass.
  std::string receive(std::size_t bytes);
  // Closes the child's input and waits for it: its exit status.
  int finish();

 private:
  struct state;
  std::unique_ptr<state> state_;
};

// A path in the test's temporary directory named for this process too, so
// that test runs side by side do not write each other's files.
std::string scratch_path(const std::string& name);

struct run_case {
  std::string input;
  std::string out;  // expected standard output, standard error and status
  std::string err;
  int status;
};

// Runs the program on c.input (with `options`) and expects what c says,
// naming the input on a mismatch.
void expect_run(const std::string& path, const run_case& c, const run_options& options = {});

// A path as the programs' messages show it between quotes: a backslash (in
// a Windows path) escaped.
std::string shown_path(const std::string& path);

// Whether an operand is too long for a Windows command line (32767
// characters in all): a test leaves such a case out there, saying so on
// standard output. Never on POSIX.
bool too_long_for_windows(const std::string& operand);

}  // namespace testing_support
