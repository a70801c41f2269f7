#include "cli.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include <unistd.h>

namespace numtools {

namespace {

// "name: out of memory\n", formed once so that reporting it needs no memory.
char out_of_memory_line[128];
std::size_t out_of_memory_length = 0;

void report_out_of_memory() {
  [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, out_of_memory_line, out_of_memory_length);
  ::_exit(1);
}

}  // namespace

void exit_when_out_of_memory(std::string_view name) {
  constexpr std::string_view suffix = ": out of memory\n";
  name = name.substr(0, sizeof out_of_memory_line - suffix.size());
  std::memcpy(out_of_memory_line, name.data(), name.size());
  std::memcpy(out_of_memory_line + name.size(), suffix.data(), suffix.size());
  out_of_memory_length = name.size() + suffix.size();
  std::set_new_handler(report_out_of_memory);
}

void handle_command_line(const program_info& program, int argc, char** argv) {
  if (argc <= 1) return;
  const std::string_view arg = argv[1];
  if (argc == 2 && arg == "--help") {
    std::string text(program.usage);
    text += "\nOptions:\n  --help     show this help and exit\n  --version  show the version and exit\n";
    write_or_fail(program.name, stdout, text);
    std::exit(0);
  }
  if (argc == 2 && arg == "--version") {
    std::string line(program.name);
    line += " " NUMTOOLS_VERSION "\n";
    write_or_fail(program.name, stdout, line);
    std::exit(0);
  }
  // With --help or --version first, what is unexpected is what follows it.
  const std::string_view offending = arg == "--help" || arg == "--version" ? argv[2] : arg;
  std::string message(program.name);
  message += ": unexpected argument " + quoted(offending) + "\nTry '";
  message += program.name;
  message += " --help' for more information.\n";
  std::fputs(message.c_str(), stderr);
  std::exit(2);
}

void fail(std::string_view name, std::string_view message) {
  std::string line(name);
  line += ": ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::exit(1);
}

void write_or_fail(std::string_view name, std::FILE* stream, std::string_view text) {
  errno = 0;
  const bool ok = std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
                  std::fflush(stream) == 0;
  if (!ok) {
    const int err = errno;
    std::string message = "write error";
    if (err != 0) message += std::string(": ") + std::strerror(err);
    fail(name, message);
  }
}

std::string read_error(int err) { return std::string("read error: ") + std::strerror(err); }

namespace {

// Tokens up to this many bytes are shown whole; a longer one by its first
// `head` and last `tail` bytes.
constexpr std::size_t shown = 64, head = 40, tail = 20;
constexpr std::string_view ellipsis = "\u2026";

void append_escaped(std::string& out, std::string_view bytes) {
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += ch;
    } else if (c >= 0x20 && c < 0x7f) {
      out += ch;
    } else {
      constexpr char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 0xf];
    }
  }
}

}  // namespace

std::string quoted(std::string_view token) {
  std::string out = "'";
  if (token.size() <= shown) {
    append_escaped(out, token);
  } else {
    append_escaped(out, token.substr(0, head));
    out += ellipsis;
    append_escaped(out, token.substr(token.size() - tail));
  }
  out += '\'';
  return out;
}

std::string quoted_start(std::string_view token) {
  std::string out = "'";
  append_escaped(out, token.substr(0, head));
  out += ellipsis;
  out += '\'';
  return out;
}

std::string integer_error(std::string_view token, parse_status status, std::string_view range) {
  if (status == parse_status::out_of_range) {
    return quoted(token) + " is out of the " + std::string(range) + " range";
  }
  return quoted(token) + " is not an integer";
}

}  // namespace numtools
