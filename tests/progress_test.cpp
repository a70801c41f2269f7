// -P, --progress through the programs: with standard error a pipe and a
// pseudo-terminal, on a table of cases (rootsum's files on one thread and
// several, and from a pipe; kthsmooth's listings on one thread and
// several; both batches; bad input and a failed write). With the line on,
// standard output and the status are those of the run without it, and the
// messages are the same whole lines, in order; the progress lines are
// whole lines on a pipe, drawn in place after a CR on a terminal at most
// about 10 times a second, and the last one says the work is done.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#endif

namespace {

using testing_support::run_program;

struct terminal_run {
  std::string out, err;
  int status = -1;
  double seconds = 0;
};

#ifndef _WIN32
// Runs the program with standard error on a pseudo-terminal (raw, so that
// its bytes arrive as written), standard input from `stdin_path` and
// standard output to a pipe.
terminal_run run_on_terminal(const std::string& path, const std::vector<std::string>& args,
                             const std::string& stdin_path, const std::string& stdout_path) {
  terminal_run r;
  int out[2];
  if (pipe(out) != 0) return r;
  termios raw{};
  cfmakeraw(&raw);
  int master = -1;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = forkpty(&master, nullptr, &raw, nullptr);
  if (pid == 0) {
    const int in = open(stdin_path.c_str(), O_RDONLY);
    dup2(in, 0);
    if (stdout_path.empty()) {
      dup2(out[1], 1);
    } else {
      dup2(open(stdout_path.c_str(), O_WRONLY), 1);
    }
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  pollfd fds[2] = {{out[0], POLLIN, 0}, {master, POLLIN, 0}};
  std::string* into[2] = {&r.out, &r.err};
  for (int open_fds = 2; open_fds > 0;) {
    if (poll(fds, 2, 60000) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[1 << 16];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(got));
      } else {  // the end, or EIO once the terminal's last user is gone
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}
#endif

// What a terminal shows of `bytes`: a CR goes back to the line's start and
// what follows overwrites it; trailing spaces are not shown.
[[maybe_unused]] std::vector<std::string> screen_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t column = 0;
  const auto shown = [&] {
    const auto end = line.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : line.substr(0, end + 1);
  };
  for (const char c : bytes) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      lines.push_back(shown());
      line.clear(), column = 0;
    } else {
      if (column < line.size()) {
        line[column] = c;
      } else {
        line += c;
      }
      ++column;
    }
  }
  if (!shown().empty()) lines.push_back(shown());
  return lines;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

struct progress_case {
  std::string what;
  std::string path, name;
  std::vector<std::string> args;  // without -P
  std::string input;
  std::string last;  // how the last progress line starts, after "name: "
  bool unwritable = false;
};

// Whether a line of standard error is a progress line of `name`: how much
// is done ("read", "written" or "answered"), then the rate.
bool is_progress(const std::string& line, const std::string& name) {
  if (!line.starts_with(name + ": ")) return false;
  for (const char* verb : {" read, ", " written, ", " answered, "}) {
    const auto at = line.find(verb);
    if (at != std::string::npos && line.find("/s", at) != std::string::npos) return true;
  }
  return false;
}

// The progress lines of `lines` taken out: the rest, and those lines.
std::vector<std::string> messages(const std::vector<std::string>& lines, const std::string& name,
                                  std::vector<std::string>& progress) {
  std::vector<std::string> rest;
  for (const auto& l : lines) (is_progress(l, name) ? progress : rest).push_back(l);
  return rest;
}

std::vector<progress_case> cases() {
  const std::string values = testing_support::scratch_path("numtools_progress_values");
  const std::string bad = testing_support::scratch_path("numtools_progress_bad");
  {
    std::ofstream v(values, std::ios::binary), b(bad, std::ios::binary);
    v << 2000000;
    b << 2000000;
    for (int i = 0; i < 2000000; ++i)
      v << ' ' << i, b << ' ' << (i == 1900000 ? std::string("4x4") : std::to_string(i));
  }
  const std::string batch = "20 3\n\n20 99\n1e18 10\nx\n" + std::string(200, '\n') + "2^63-1 1000000\n";
  // Deep ranks, some 3 ms each: lines are drawn before the messages come.
  std::string slow;
  for (int i = 1; i <= 80; ++i) slow += "2^63-1 " + std::to_string(i * 1000003) + (i % 20 == 0 ? "\n20 99\n" : "\n");
  return {
      {"rootsum on threads", ROOTSUM_PATH, "rootsum", {values}, "", "100% of "},
      {"rootsum on one thread", ROOTSUM_PATH, "rootsum", {"-j1", values}, "", "100% of "},
      {"rootsum on a bad file", ROOTSUM_PATH, "rootsum", {"-q", bad}, "", ""},
      {"rootsum from standard input", ROOTSUM_PATH, "rootsum", {"--no-count"}, "1 4 8 9 10\n", ""},
      {"a listing on threads",
       KTHSMOOTH_PATH,
       "kthsmooth",
       {"--list", "2^63-1", "1", "3000000", "-j4"},
       "",
       "100% of 3000000 lines written"},
      {"a listing on one thread",
       KTHSMOOTH_PATH,
       "kthsmooth",
       {"--list", "1e18", "5", "2000004", "-j1"},
       "",
       "100% of 2000000 lines written"},
      {"a batch on threads", KTHSMOOTH_PATH, "kthsmooth", {"--batch", "-j4"}, batch, "5 lines answered"},
      {"a slow batch with messages", KTHSMOOTH_PATH, "kthsmooth", {"--batch", "-j1"}, slow, "84 lines answered"},
      {"a powereq batch", POWEREQ_PATH, "powereq", {"--batch"}, "3 4 5\n1 1\n\n1 1 1\n", "3 lines answered"},
      {"a listing to a full disk", KTHSMOOTH_PATH, "kthsmooth", {"--list", "1e18", "-j1"}, "", "", true},
  };
}

// Against the run without -P: the same output, status and messages.
void expect_alike(const progress_case& c, const std::string& out, int status, const std::vector<std::string>& err_lines,
                  std::vector<std::string>& progress, const char* where) {
  const testing_support::run_options plain{
      .args = c.args,
      .stdout_stream = c.unwritable ? testing_support::stream::unwritable : testing_support::stream::pipe};
  const auto without = run_program(c.path, c.input, plain);
  EXPECT_EQ(out, without.out) << c.what << ", " << where;
  EXPECT_EQ(status, without.status) << c.what << ", " << where;
  EXPECT_EQ(messages(err_lines, c.name, progress), lines_of(without.err)) << c.what << ", " << where;
  if (c.unwritable) {
    EXPECT_TRUE(progress.empty()) << c.what << ": no line after the last message, " << where;
    return;
  }
  ASSERT_FALSE(progress.empty()) << c.what << ", " << where;
  EXPECT_NE(progress.back().find(", in "), std::string::npos) << progress.back();
  EXPECT_EQ(progress.back().rfind(c.name + ": " + c.last, 0), 0u) << progress.back() << ", " << where;
}

std::vector<std::string> with_progress(const progress_case& c) {
  auto args = c.args;
  args.insert(args.begin(), "-P");
  return args;
}

// ("Threads" in the names puts them among the ThreadSanitizer preset's tests.)
TEST(Progress, OnAPipeLinesAreWholeOnAnyThreads) {
  for (const auto& c : cases()) {
    const testing_support::run_options options{
        .args = with_progress(c),
        .stdout_stream = c.unwritable ? testing_support::stream::unwritable : testing_support::stream::pipe};
    const auto r = run_program(c.path, c.input, options);
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << c.what;
    EXPECT_TRUE(r.err.empty() || r.err.back() == '\n') << c.what;
    std::vector<std::string> progress;
    expect_alike(c, r.out, r.status, lines_of(r.err), progress, "on a pipe");
  }
}

TEST(Progress, OnATerminalTheLineIsRedrawnInPlaceOnAnyThreads) {
  POSIX_ONLY("a pseudo-terminal");
#ifndef _WIN32
  const std::string input = testing_support::scratch_path("numtools_progress_input");
  const std::string full = "/dev/full";
  for (const auto& c : cases()) {
    { std::ofstream(input, std::ios::binary) << c.input; }
    const auto r = run_on_terminal(c.path, with_progress(c), input, c.unwritable ? full : "");
    // Every CR starts a redraw (or the clearing before a message): no more
    // than 10 a second, and a few for the messages.
    const auto redraws = std::count(r.err.begin(), r.err.end(), '\r');
    EXPECT_LE(static_cast<double>(redraws), 10 * r.seconds + 2 * 10) << c.what;
    std::vector<std::string> progress;
    expect_alike(c, r.out, r.status, screen_lines(r.err), progress, "on a terminal");
    if (!c.unwritable) {
      EXPECT_EQ(progress.size(), 1u) << c.what << ": the lines drawn in place leave the last";
    }
  }
  std::remove(input.c_str());
#endif
}

TEST(Progress, ProgressGoesWithWorkThatTakesTime) {
  const std::string kth_usage =
      "kthsmooth: --progress goes with --batch or --list\n"
      "Try 'kthsmooth --help' for more information.\n";
  const auto kth = run_program(KTHSMOOTH_PATH, "", {.args = {"-P", "20", "3"}});
  EXPECT_EQ(kth.status, 2);
  EXPECT_EQ(kth.err, kth_usage);
  const auto count = run_program(KTHSMOOTH_PATH, "", {.args = {"--count", "20", "--progress"}});
  EXPECT_EQ(count.err, kth_usage);
  const auto pow = run_program(POWEREQ_PATH, "", {.args = {"-P", "3", "4", "5"}});
  EXPECT_EQ(pow.status, 2);
  EXPECT_EQ(pow.err, "powereq: --progress goes with --batch\nTry 'powereq --help' for more information.\n");
}

}  // namespace
