#include "run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

run_result run_program(const std::string& path, const std::string& input, const run_options& options) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  // O_NONBLOCK belongs to the open pipe, which the child shares.
  if (options.nonblocking_input && fcntl(in[0], F_SETFL, O_NONBLOCK) != 0) throw std::runtime_error("fcntl failed");
  if (options.nonblocking_output && fcntl(out[1], F_SETFL, O_NONBLOCK) != 0) throw std::runtime_error("fcntl failed");
  // A standard input file is opened here, so that the offset the child
  // leaves in it can be read back.
  const int stdin_file = options.stdin_path.empty() ? -1 : open(options.stdin_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (!options.stdin_path.empty() && stdin_file < 0) throw std::runtime_error("cannot open " + options.stdin_path);
  // A reader that is gone is gone before the child starts: closed after the
  // fork, a child that writes first would still find a reader in us.
  bool out_open = true, err_open = true;
  if (options.stdout_stream == stream::reader_gone) {
    close(out[0]);
    out[0] = -1;
    out_open = false;
  }
  if (options.stderr_stream == stream::reader_gone) {
    close(err[0]);
    err[0] = -1;
    err_open = false;
  }
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The pipe end, the named file when there is one, /dev/full, or none.
    const auto attach = [](const std::string& file, stream how, int pipe_end, int target) {
      if (file.empty() && how == stream::closed) {
        close(target);
        return;
      }
      const int fd = !file.empty()               ? open(file.c_str(), O_WRONLY)
                     : how == stream::unwritable ? open("/dev/full", O_WRONLY)
                                                 : pipe_end;
      if (fd < 0) _exit(125);
      dup2(fd, target);
    };
    dup2(stdin_file >= 0 ? stdin_file : in[0], STDIN_FILENO);
    attach(options.stdout_path, options.stdout_stream, out[1], STDOUT_FILENO);
    attach("", options.stderr_stream, err[1], STDERR_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
      if (fd >= 0) close(fd);
    if (options.memory_limit > 0) {
      const rlimit limit{static_cast<rlim_t>(options.memory_limit), static_cast<rlim_t>(options.memory_limit)};
      setrlimit(RLIMIT_AS, &limit);
    }
    for (const auto& e : options.env) putenv(const_cast<char*>(e.c_str()));
    // An ignored signal stays ignored across exec.
    std::signal(SIGPIPE, options.sigpipe_ignored ? SIG_IGN : SIG_DFL);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // The child may stop reading early (it reads only what it needs), so a
  // broken pipe ends our writing, not the test.
  std::signal(SIGPIPE, SIG_IGN);

  run_result result;
  // The input, then each later chunk once its pause is over.
  std::vector<std::string> chunks{input};
  chunks.insert(chunks.end(), options.later_input.begin(), options.later_input.end());
  std::size_t chunk = 0, written = 0;
  auto write_from = std::chrono::steady_clock::now();
  int to_child = in[1];
  const auto next_chunk = [&] {
    written = 0;
    write_from = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.pause_ms);
    if (++chunk == chunks.size()) {
      close(to_child);
      to_child = -1;
    }
  };
  while (to_child >= 0 && chunks[chunk].empty() && chunk + 1 < chunks.size()) ++chunk;
  if (chunks[chunk].empty()) {
    close(to_child);
    to_child = -1;
  }
  std::array<char, 1 << 16> buffer;
  // A slow reader: the child meets a full pipe first.
  if (options.read_delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options.read_delay_ms));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  bool killed = false;
  while (out_open || err_open) {
    const auto now = std::chrono::steady_clock::now();
    const bool paused = to_child >= 0 && now < write_from;
    std::array<pollfd, 3> fds{{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {paused ? -1 : to_child, POLLOUT, 0}}};
    if (!out_open) fds[0].fd = -1;
    if (!err_open) fds[1].fd = -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    if (left.count() <= 0 && !killed) {
      kill(pid, SIGKILL);  // a hang: the pipes close when the child is gone
      killed = true;
    }
    if (paused)
      left = std::min(
          left, std::chrono::duration_cast<std::chrono::milliseconds>(write_from - now) + std::chrono::milliseconds(1));
    if (poll(fds.data(), fds.size(), killed ? -1 : static_cast<int>(std::max<long>(left.count(), 0))) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[static_cast<std::size_t>(i)].revents == 0) continue;
      const ssize_t n = read(fds[static_cast<std::size_t>(i)].fd, buffer.data(), buffer.size());
      std::string& sink = i == 0 ? result.out : result.err;
      if (n > 0) {
        sink.append(buffer.data(), static_cast<std::size_t>(n));
      } else {
        (i == 0 ? out_open : err_open) = false;
      }
      // A reader that stops early: the child's next write meets a closed pipe.
      if (i == 0 && out_open && options.stdout_read_limit > 0 && sink.size() >= options.stdout_read_limit) {
        sink.resize(options.stdout_read_limit);
        out_open = false;
        close(out[0]);
        out[0] = -1;
      }
    }
    if (to_child >= 0 && fds[2].fd >= 0 && fds[2].revents != 0) {
      const std::string& text = chunks[chunk];
      const ssize_t n = write(to_child, text.data() + written, text.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n <= 0) {
        close(to_child);
        to_child = -1;
      } else if (written == text.size()) {
        next_chunk();
      }
    }
  }
  if (to_child >= 0) close(to_child);
  for (const int fd : {out[0], err[0]})
    if (fd >= 0) close(fd);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.peak_kb = usage.ru_maxrss;
  if (stdin_file >= 0) {
    result.stdin_offset = lseek(stdin_file, 0, SEEK_CUR);
    close(stdin_file);
  }
  return result;
}

std::string unwritable_reason() { return std::strerror(ENOSPC); }

struct child_session::state {
  pid_t pid = -1;
  int to_child = -1, from_child = -1;
};

child_session::child_session(const std::string& path, const std::vector<std::string>& args)
    : state_(std::make_unique<state>()) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  state_->pid = fork();
  if (state_->pid < 0) throw std::runtime_error("fork failed");
  if (state_->pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  state_->to_child = in[1];
  state_->from_child = out[0];
  std::signal(SIGPIPE, SIG_IGN);  // a child that is gone fails a send, not the test
}

child_session::~child_session() {
  if (state_->pid > 0) {
    kill(state_->pid, SIGKILL);
    finish();
  }
}

void child_session::send(std::string_view text) {
  while (!text.empty() && state_->to_child >= 0) {
    const ssize_t n = write(state_->to_child, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string child_session::receive(std::size_t bytes) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (got.size() < bytes && std::chrono::steady_clock::now() < deadline) {
    pollfd p{state_->from_child, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(state_->from_child, buffer, std::min(sizeof buffer, bytes - got.size()));
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

int child_session::finish() {
  if (state_->to_child >= 0) close(state_->to_child);
  state_->to_child = -1;
  int status = 0;
  while (waitpid(state_->pid, &status, 0) < 0 && errno == EINTR) {}
  state_->pid = -1;
  close(state_->from_child);
  state_->from_child = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string scratch_path(const std::string& name) {
  return ::testing::TempDir() + name + "_" + std::to_string(::getpid());
}

}  // namespace testing_support
