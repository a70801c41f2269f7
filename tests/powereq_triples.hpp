#pragma once
// Random triples for powereq, in every class of input its reading and its
// arithmetic distinguish, for comparing the software path with the x87 (the
// powereq_differential program and extended_test) and for feeding the
// programs on other targets (powereq_differential --print). The same seed
// gives the same triples on every target: the generator is std::mt19937_64
// and integer arithmetic alone.

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace powereq_testing {

// (high * 2^64 + low) * 2^scale, negated when negative, written exactly:
// digits and, for a negative scale, an exponent ("1e0", "5e-1").
std::string exact_decimal(bool negative, std::uint64_t high, std::uint64_t low, int scale);

// The kinds of token, and of triple, that the generator makes.
enum class token_kind { integer, short_decimal, exponent, halfway, near_halfway, representable, boundary, long_digits };
inline constexpr std::size_t token_kinds = 8;
enum class triple_kind { independent, sum, cancel, pythagorean, power_edge };
inline constexpr std::size_t triple_kinds = 5;
std::string_view name(token_kind k);
std::string_view name(triple_kind k);

class triple_source {
 public:
  explicit triple_source(std::uint64_t seed) : rng_(seed) {}
  // The next triple; kind() and token_kinds_of() say what it is.
  std::array<std::string, 3> next();
  triple_kind kind() const { return kind_; }
  const std::array<token_kind, 3>& kinds_of_tokens() const { return tokens_; }

 private:
  std::uint64_t below(std::uint64_t n) { return rng_() % n; }
  std::size_t index(std::size_t n) { return static_cast<std::size_t>(below(n)); }
  bool one_in(std::uint64_t n) { return below(n) == 0; }
  std::string token(std::size_t slot);
  std::string token_of(token_kind k);
  std::string digits(std::size_t count);
  std::string short_decimal(bool exponent);
  std::string binary_value(token_kind k);
  int binade();

  std::mt19937_64 rng_;
  triple_kind kind_ = triple_kind::independent;
  std::array<token_kind, 3> tokens_{};
};

}  // namespace powereq_testing
