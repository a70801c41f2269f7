#pragma once
// Runs a built program as a child process with a given standard input and
// captures what it writes and how it ends.

#include <string>
#include <vector>

namespace testing_support {

struct run_result {
  std::string out;
  std::string err;
  int status = -1;   // exit status, or 128 + signal number when killed
  long peak_kb = 0;  // the child's peak resident memory
};

struct run_options {
  std::vector<std::string> args{};         // after the program name
  std::string stdin_path{};                // when set, standard input is this file, not the input
  std::string stdout_path{};               // when set, standard output goes to this file
  bool nonblocking_input = false;          // the child's standard input pipe is O_NONBLOCK
  bool nonblocking_output = false;         // the child's standard output pipe is O_NONBLOCK
  int read_delay_ms = 0;                   // before the first read of the child's output
  std::vector<std::string> later_input{};  // written after the input, each after a pause
  int pause_ms = 300;
  long memory_limit = 0;           // RLIMIT_AS in bytes when > 0
  int timeout_seconds = 60;        // then the child is killed (status 128 + 9)
  std::vector<std::string> env{};  // NAME=VALUE, added to the child's environment
};

run_result run_program(const std::string& path, const std::string& input, const run_options& options = {});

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

}  // namespace testing_support
