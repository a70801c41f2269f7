#include "cli.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "expression.hpp"

namespace numtools {

namespace {

// "name: out of memory\n", formed once so that reporting it needs no memory.
char out_of_memory_line[128];
std::size_t out_of_memory_length = 0;
std::atomic_flag out_of_memory_reported = ATOMIC_FLAG_INIT;
thread_local int recoverable_depth = 0;

void report_out_of_memory() {
  if (recoverable_depth > 0) throw std::bad_alloc();
  // The first thread to fail reports and ends the process; any other waits
  // for that end rather than write the line again.
  if (out_of_memory_reported.test_and_set()) {
    for (;;) ::pause();
  }
  [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, out_of_memory_line, out_of_memory_length);
  ::_exit(1);
}

// Whether `arg` (--name or --name=value) names, whole or by a prefix as
// getopt_long takes it, an option of `table` whose value is `val`.
bool names_option(const std::vector<option>& table, std::string_view arg, int val) {
  const std::string_view name = arg.substr(2, arg.find('=') - 2);
  return std::any_of(table.begin(), table.end(), [&](const option& o) {
    return o.name != nullptr && o.val == val && std::string_view(o.name).starts_with(name);
  });
}

}  // namespace

recoverable_allocation::recoverable_allocation() noexcept { ++recoverable_depth; }
recoverable_allocation::~recoverable_allocation() { --recoverable_depth; }

void exit_when_out_of_memory(std::string_view name) {
  constexpr std::string_view suffix = ": out of memory\n";
  name = name.substr(0, sizeof out_of_memory_line - suffix.size());
  std::memcpy(out_of_memory_line, name.data(), name.size());
  std::memcpy(out_of_memory_line + name.size(), suffix.data(), suffix.size());
  out_of_memory_length = name.size() + suffix.size();
  std::set_new_handler(report_out_of_memory);
}

void usage_error(const program_info& program, std::string_view message) {
  std::string text(program.name);
  text += ": ";
  text += message;
  text += "\nTry '";
  text += program.name;
  text += " --help' for more information.\n";
  write_all(STDERR_FILENO, text);
  std::exit(2);
}

std::span<char* const> parse_command_line(const program_info& program, int argc, char** argv, const option* options,
                                          const std::function<void(int, const char*)>& on_option) {
  enum { help = 0x100, version };
  std::vector<option> table;
  for (const option* o = options; o != nullptr && o->name != nullptr; ++o) table.push_back(*o);
  table.push_back({"help", no_argument, nullptr, help});
  table.push_back({"version", no_argument, nullptr, version});
  table.push_back({});
  std::string short_options = ":h";  // ':' reports a missing argument apart
  for (const option& o : table) {
    if (o.name == nullptr || o.val >= 0x100) continue;
    short_options += static_cast<char>(o.val);
    if (o.has_arg != no_argument) short_options += o.has_arg == required_argument ? ":" : "::";
  }
  // A negative number is handed to getopt without its '-' (a pointer one
  // byte into the same text), so that it is taken for an operand or an
  // option's argument, and given back whole afterwards. getopt permutes
  // `args`, a copy of argv that outlives the call: the operands returned
  // point into it.
  static std::vector<char*> args;
  args.assign(argv, argv + argc);
  std::vector<const char*> numbers;
  for (std::size_t i = 1; i < args.size() && std::string_view(args[i]) != "--"; ++i) {
    const char* a = args[i];
    if (a[0] == '-' && ((a[1] >= '0' && a[1] <= '9') || a[1] == '.')) numbers.push_back(++args[i]);
  }
  const auto whole = [&](char* arg) {
    return std::find(numbers.begin(), numbers.end(), arg) != numbers.end() ? arg - 1 : arg;
  };
  opterr = 0;  // the messages are ours
  for (int c; (c = getopt_long(argc, args.data(), short_options.c_str(), table.data(), nullptr)) != -1;) {
    if (c == help || c == 'h') {
      write_or_fail(program.name, STDOUT_FILENO, program.usage);
      std::exit(0);
    }
    if (c == version) {
      write_or_fail(program.name, STDOUT_FILENO, std::string(program.name) + " " NUMTOOLS_VERSION "\n");
      std::exit(0);
    }
    // A long option is refused by its name; a short one by its letter,
    // which may stand inside a cluster (-xy). getopt has stepped past a long
    // option's argument, so the argument before optind holds its name.
    const std::string_view seen = args[static_cast<std::size_t>(optind - 1)];
    const bool long_option = seen.starts_with("--") && (optopt == 0 || names_option(table, seen, optopt));
    const std::string name =
        long_option ? std::string(seen.substr(0, seen.find('='))) : std::string("-") + static_cast<char>(optopt);
    if (c == ':') usage_error(program, "option " + quoted(name) + " needs an argument");
    if (c == '?') {
      // A known long option given an argument it does not take sets optopt
      // to its value; an unknown one sets it to 0.
      if (long_option && optopt != 0) usage_error(program, "option " + quoted(name) + " takes no argument");
      if (long_option) usage_error(program, "unrecognized option " + quoted(name));
      usage_error(program, "invalid option " + quoted(name));
    }
    on_option(c, optarg == nullptr ? nullptr : whole(optarg));
  }
  for (int i = optind; i < argc; ++i) args[static_cast<std::size_t>(i)] = whole(args[static_cast<std::size_t>(i)]);
  return {args.data() + optind, static_cast<std::size_t>(argc - optind)};
}

unsigned usable_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

unsigned threads_option(const program_info& program, const char* arg) {
  std::int32_t n = 0;
  if (parse_integer(arg, n) != parse_status::ok || n < 0 || n > 1024) {
    usage_error(program, "the number of threads must be from 0 to 1024, not " + quoted(arg));
  }
  const unsigned cpus = usable_cpus();
  return n == 0 ? cpus : std::min(static_cast<unsigned>(n), cpus);
}

void fail(std::string_view name, std::string_view message) {
  std::string line(name);
  line += ": ";
  line += message;
  line += '\n';
  write_all(STDERR_FILENO, line);
  std::exit(1);
}

void widen_pipe(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return EIO;  // write(2) makes no progress: nothing to wait for
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A non-blocking descriptor with no room: wait for room. An error
      // or hang-up shows in the write that follows.
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
    }
    return errno;
  }
  return 0;
}

void write_or_fail(std::string_view name, int fd, std::string_view text) {
  if (const int err = write_all(fd, text); err != 0) fail(name, std::string("write error: ") + std::strerror(err));
}

std::string read_error(int err) { return std::string("read error: ") + std::strerror(err); }
bool is_read_error(std::string_view message) { return message.starts_with("read error: "); }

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

std::optional<std::string> expression_token(std::string_view token, std::int64_t& value) {
  if (token.size() > token_reader::max_token) return token_reader::too_long_message(token);
  const auto r = evaluate(token, value, INT64_MIN, INT64_MAX);
  if (r.status == expression_result::ok) return std::nullopt;
  if (r.status == expression_result::out_of_range)
    return integer_error(token, parse_status::out_of_range, "signed 64-bit");
  return quoted(token) + " is not an integer" + (r.reason.empty() ? "" : ": " + r.reason);
}

std::string integer_error(std::string_view token, parse_status status, std::string_view range) {
  if (status == parse_status::out_of_range) {
    return quoted(token) + " is out of the " + std::string(range) + " range";
  }
  return quoted(token) + " is not an integer";
}

}  // namespace numtools
