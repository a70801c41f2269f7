/*
 * Builds the wording of error messages and, for read and memory failures, the whole error value.
 * Tokens and operands enter a message through quoted() or quoted_start(), which pass them to
 * append_escaped(), so control and non-ASCII bytes appear only as printable ASCII. The functions
 * share constants but no mutable state.
 */
#include "messages.hpp"

#include <cstring>

namespace numtools {

namespace {

// Tokens up to this many bytes are shown whole; a longer one by its first
// `head` and last `tail` bytes.
constexpr std::size_t shown = 64, head = 40, tail = 20;
constexpr std::string_view ellipsis = "\u2026";

void append_escaped(std::string& out, std::string_view bytes) {
  for (const char ch : bytes) {
    // As a signed char, byte 0xe9 would be negative and index hex out of bounds; unsigned, it
    // gives \xe9.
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
    // Added unescaped, while the same character inside a token becomes \x escapes, so the two
    // cannot be confused.
    out += ellipsis;
    // The size is at least 65 here, so the subtraction cannot wrap and the two pieces never
    // overlap: of 65 bytes, 5 are dropped.
    append_escaped(out, token.substr(token.size() - tail));
  }
  out += '\'';
  return out;
}

std::string quoted_start(std::string_view token) {
  std::string out = "'";
  // substr stops at the token's end, so a shorter token appears whole, still followed by the
  // ellipsis.
  append_escaped(out, token.substr(0, head));
  out += ellipsis;
  out += '\'';
  return out;
}

std::string not_an_integer(std::string_view token) { return quoted(token) + " is not an integer"; }

std::string outside_range(std::string_view token, std::string_view range) {
  return quoted(token) + " is out of the " + std::string(range) + " range";
}

std::string not_a_number(std::string_view token) { return quoted(token) + " is not a number"; }

std::string real_out_of_range(std::string_view token) { return quoted(token) + " is out of range"; }

std::string read_error(int err) { return std::string("read error: ") + std::strerror(err); }

// Keeps the error number beside its text.
error read_failure(int err) { return {read_error(err), error::kind::read_failure, err}; }

error out_of_memory() { return {"out of memory", error::kind::out_of_memory, 0}; }

std::string extra_operand(std::string_view operand) { return "extra operand " + quoted(operand); }

std::string too_few_candidates(std::int64_t n, std::int64_t count) {
  const std::string for_n = " for N=" + std::to_string(n);
  if (count == 0) return "there are no candidates" + for_n;
  if (count == 1) return "there is only 1 candidate" + for_n;
  return "there are only " + std::to_string(count) + " candidates" + for_n;
}

std::string rank_below_one(std::int64_t rank) { return "ranks start at 1, not " + std::to_string(rank); }

}  // namespace numtools
