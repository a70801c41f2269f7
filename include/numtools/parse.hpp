#pragma once
// numtools: strict reading of integer text, as the programs read their input.

#include <charconv>
#include <string_view>
#include <system_error>

namespace numtools {

enum class parse_status { ok, not_integer, out_of_range };

// An integer is an optional '+' or '-' followed by decimal digits and nothing
// else (no white space, no base prefix), read the same in every locale. On
// ok, value holds it; otherwise value is left as it was (as std::from_chars
// leaves it), even where the text starts with an integer ("0x10"). T is any
// integer type, e.g. std::int64_t.
template <class T>
parse_status parse_integer(std::string_view text, T& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;  // from_chars takes '-' only
  if (first == last || (*first == '-' && text.front() == '+')) return parse_status::not_integer;
  T parsed{};
  const auto [ptr, ec] = std::from_chars(first, last, parsed);
  if (ec == std::errc::result_out_of_range && ptr == last) return parse_status::out_of_range;
  if (ec != std::errc{} || ptr != last) return parse_status::not_integer;
  value = parsed;
  return parse_status::ok;
}

}  // namespace numtools
