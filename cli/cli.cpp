#include "cli.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "isa.hpp"
#include "progress.hpp"

namespace numtools {

namespace {

// "name: out of memory\n", formed once so that reporting it needs no memory.
char out_of_memory_line[128];
std::size_t out_of_memory_length = 0;
std::atomic_flag out_of_memory_reported = ATOMIC_FLAG_INIT;

void report_out_of_memory() {
  if (recoverable_allocation::active()) throw std::bad_alloc();
  // The first thread to fail reports and ends the process; any other waits
  // for that end rather than write the line again.
  if (out_of_memory_reported.test_and_set()) platform::wait_for_exit();
  end_progress_for_exit();
  platform::write_all(platform::standard_error, {out_of_memory_line, out_of_memory_length});
  platform::exit_now(1);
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

void usage_error(const program_info& program, std::string_view message) {
  std::string text(program.name);
  text += ": ";
  text += message;
  text += "\nTry '";
  text += program.name;
  text += " --help' for more information.\n";
  platform::write_all(platform::standard_error, text);
  std::exit(2);
}

namespace {

// An argument that starts with '-' and then a digit or '.' is a number.
bool is_number(std::string_view arg) { return arg.size() > 1 && ((arg[1] >= '0' && arg[1] <= '9') || arg[1] == '.'); }

[[noreturn]] void print_and_exit(const program_info& program, std::string_view text) {
  write_or_fail(program.name, platform::standard_output, text);
  std::exit(0);
}

}  // namespace

std::vector<char*> parse_command_line(const program_info& program, int argc, char** argv,
                                      std::span<const program_option> options,
                                      const std::function<void(char, const char*)>& on_option) {
  argv = platform::utf8_arguments(argc, argv);
  // As GNU programs give it, so that help2man makes the manual's COPYRIGHT
  // section of the lines after the first.
  const std::string version = std::string(program.name) +
                              " " NUMTOOLS_VERSION
                              "\n"
                              "Copyright (C) 2026 numtools developers\n"
                              "License MIT: <https://opensource.org/licenses/MIT>.\n"
                              "This is free software: you are free to change and redistribute it.\n"
                              "There is NO WARRANTY, to the extent permitted by law.\n";
  struct named_option {
    std::string_view name;
    program_option::argument_kind argument;
    char letter;
  };
  std::vector<named_option> named{{"help", program_option::none, 'h'}, {"version", program_option::none, 0}};
  for (const program_option& o : options) named.push_back({o.name, o.argument, o.letter});
  std::vector<char*> operands;
  for (int i = 1; i < argc; ++i) {
    char* const arg = argv[i];
    const std::string_view a = arg;
    if (a == "--") {
      operands.insert(operands.end(), argv + i + 1, argv + argc);
      break;
    }
    if (a.size() < 2 || a[0] != '-' || is_number(a)) {
      operands.push_back(arg);
      continue;
    }
    // The argument an option takes: after '=' or in the rest of a cluster,
    // or else (when it must have one) the next argument, whatever it is.
    const auto next_argument = [&](std::string_view shown) -> char* {
      if (i + 1 == argc) usage_error(program, "option " + quoted(shown) + " needs an argument");
      return argv[++i];
    };
    if (a[1] == '-') {  // --name or --name=value; the name may be cut to a prefix of one option alone
      const std::size_t equals = a.find('=');
      const std::string_view typed = a.substr(0, equals), name = typed.substr(2);
      char* value = equals == a.npos ? nullptr : arg + equals + 1;
      const named_option* found = nullptr;
      int prefixed = 0;
      for (const named_option& o : named) {
        if (o.name == name) {
          found = &o, prefixed = 1;
          break;
        }
        if (!name.empty() && o.name.starts_with(name)) found = &o, ++prefixed;
      }
      if (prefixed != 1) usage_error(program, "unrecognized option " + quoted(typed));
      if (found->argument == program_option::none && value != nullptr) {
        usage_error(program, "option " + quoted(typed) + " takes no argument");
      }
      if (found->name == "help") print_and_exit(program, program.usage);
      if (found->name == "version") print_and_exit(program, version);
      if (found->argument == program_option::required && value == nullptr) value = next_argument(typed);
      on_option(found->letter, value);
      continue;
    }
    for (std::size_t j = 1; j < a.size(); ++j) {  // -abc: -a -b -c; -jN and -j N
      const char letter = a[j];
      if (letter == 'h') print_and_exit(program, program.usage);
      const auto o =
          std::find_if(options.begin(), options.end(), [&](const program_option& s) { return s.letter == letter; });
      const std::string shown = std::string("-") + letter;
      if (o == options.end()) usage_error(program, "invalid option " + quoted(shown));
      if (o->argument == program_option::none) {
        on_option(letter, nullptr);
        continue;
      }
      char* value = j + 1 < a.size() ? arg + j + 1 : nullptr;
      if (o->argument == program_option::required && value == nullptr) value = next_argument(shown);
      on_option(letter, value);
      break;
    }
  }
  return operands;
}

unsigned threads_option(const program_info& program, const char* arg) {
  std::int32_t n = 0;
  if (parse_integer(arg, n) != parse_status::ok || n < 0 || n > 1024) {
    usage_error(program, "the number of threads must be from 0 to 1024, not " + quoted(arg));
  }
  const unsigned cpus = platform::usable_cpus();
  return n == 0 ? cpus : std::min(static_cast<unsigned>(n), cpus);
}

void fail(std::string_view name, std::string_view message) {
  std::string line(name);
  line += ": ";
  line += message;
  line += '\n';
  write_last_standard_error(line);
  std::exit(1);
}

void exit_if_isa_refused(std::string_view name) {
  if (const auto why = isa_choice_error()) {
    platform::write_all(platform::standard_error, std::string(name) + ": " + *why + "\n");
    std::exit(2);
  }
}

void exit_write_failed(std::string_view name, int err) {
  if (err == EPIPE) std::exit(1);
  fail(name, std::string("write error: ") + std::strerror(err));
}

void write_or_fail(std::string_view name, int fd, std::string_view text) {
  // Standard error beside a progress line: whole lines still.
  const int err = fd == platform::standard_error ? write_standard_error(text) : platform::write_all(fd, text);
  if (err != 0) exit_write_failed(name, err);
}

}  // namespace numtools
