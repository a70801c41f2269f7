// The triple generator of powereq_triples.hpp. Token lengths are weighted
// so that a triple costs tens of microseconds on average: halfway cases are
// mostly in binades near 1 (tokens of tens to hundreds of digits), and one
// token in about 500 has thousands of digits.

#include "powereq_triples.hpp"

#include <algorithm>
#include <vector>

#include "extended.hpp"

namespace powereq_testing {

namespace {

using limbs = std::vector<std::uint32_t>;  // from the least significant

void times(limbs& a, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (std::uint32_t& limb : a) {
    const std::uint64_t t = std::uint64_t{limb} * factor + carry;
    limb = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
  if (carry != 0) a.push_back(static_cast<std::uint32_t>(carry));
}

std::string to_decimal(limbs a) {
  std::string out;
  while (!a.empty()) {
    std::uint64_t rest = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
      const std::uint64_t part = (rest << 32) | a[i];
      a[i] = static_cast<std::uint32_t>(part / 1000000000);
      rest = part % 1000000000;
    }
    while (!a.empty() && a.back() == 0) a.pop_back();
    for (int k = 0; k < 9; ++k, rest /= 10) out.push_back(static_cast<char>('0' + rest % 10));
  }
  while (out.size() > 1 && out.back() == '0') out.pop_back();
  if (out.empty()) out.push_back('0');
  std::reverse(out.begin(), out.end());
  return out;
}

// The decimal of a extended value, exactly.
std::string exact_of(powereq::extended x) {
  if (x.is_zero()) return x.negative() ? "-0" : "0";
  const int e = x.exponent() == 0 ? 1 : x.exponent();
  return exact_decimal(x.negative(), 0, x.significand(), e - 16383 - 63);
}

powereq::extended parsed(const std::string& t) {
  powereq::extended v;
  return powereq::parse_extended(t, v) == powereq::parse_status::ok ? v : powereq::extended{};
}

}  // namespace

std::string exact_decimal(bool negative, std::uint64_t high, std::uint64_t low, int scale) {
  limbs a{static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(low >> 32), static_cast<std::uint32_t>(high),
          static_cast<std::uint32_t>(high >> 32)};
  while (!a.empty() && a.back() == 0) a.pop_back();
  for (int k = scale; k > 0; k -= std::min(k, 31)) times(a, std::uint32_t{1} << std::min(k, 31));
  for (int k = -scale; k > 0; k -= std::min(k, 13)) {
    std::uint32_t f = 1;
    for (int j = 0; j < std::min(k, 13); ++j) f *= 5;
    times(a, f);
  }
  std::string out = negative ? "-" : "";
  out += to_decimal(a);
  if (scale < 0) out += "e-" + std::to_string(-scale);
  return out;
}

std::string_view name(token_kind k) {
  constexpr std::string_view names[] = {"integer",        "short decimal", "exponent", "halfway",
                                        "near a halfway", "representable", "boundary", "long digits"};
  return names[static_cast<std::size_t>(k)];
}
std::string_view name(triple_kind k) {
  constexpr std::string_view names[] = {"independent", "sum", "cancelling", "pythagorean", "power edge"};
  return names[static_cast<std::size_t>(k)];
}

std::string triple_source::digits(std::size_t count) {
  std::string s(count, '0');
  for (char& c : s) c = static_cast<char>('0' + below(10));
  return s;
}

// (Each draw of the generator is a statement of its own, or an operand of
// ?:, && or ||, so that every compiler draws in the same order.)
std::string triple_source::short_decimal(bool exponent) {
  std::string d = digits(1 + index(19));
  const std::size_t point = index(d.size() + 1);
  if (one_in(3)) d.insert(d.begin(), index(4), '0');  // leading zeros
  d.insert(d.begin() + static_cast<std::ptrdiff_t>(std::min(point, d.size())), '.');
  if (exponent && one_in(2)) {
    d.push_back(one_in(2) ? 'e' : 'E');
    d += one_in(3) ? "-" : one_in(2) ? "+" : "";
    d += std::to_string(below(28));
  }
  return d;
}

// The exponent of a binade (unbiased, of the top bit): mostly near 1, some
// anywhere in the normals, some at the edges of the squares' and cubes'
// range, some subnormal.
int triple_source::binade() {
  const auto spread = [&](int centre, int width) {
    return centre - width + static_cast<int>(below(2 * static_cast<std::uint64_t>(width) + 1));
  };
  const std::uint64_t pick = below(200);
  if (pick == 0) return spread(0, 16381);
  if (pick == 1) return spread(one_in(2) ? 16383 : -16382, 70);
  if (pick < 20) return spread(0, 2000);
  return spread(0, 150);
}

// A value m * 2^e in the format (or a halfway point between two, or a
// token just beside either), written exactly or cut short.
std::string triple_source::binary_value(token_kind k) {
  const bool negative = one_in(2);
  int e = binade();
  std::uint64_t m = rng_() | (std::uint64_t{1} << 63);
  if (one_in(4)) m &= ~((std::uint64_t{1} << below(64)) - 1);  // few bits set: ties of short tokens
  if (e < -16382) {                                            // subnormal: the significand shifted down
    m >>= std::min(-16382 - e, 63);
    e = -16382;
  }
  if (e > 16383) e = 16383;
  const int scale = e - 63;
  if (k == token_kind::representable) return exact_decimal(negative, 0, m, scale);
  // (2m + 1) * 2^(scale - 1), halfway between m and m + 1 units.
  std::string t = exact_decimal(negative, m >> 63, (m << 1) | 1, scale - 1);
  if (k == token_kind::halfway) return t;
  // Beside it: a digit more at either side, or the digits cut short.
  const std::size_t e_at = t.find('e');
  std::string d = t.substr(0, e_at);
  std::int64_t x = e_at == std::string::npos ? 0 : std::stoll(t.substr(e_at + 1));
  switch (below(3)) {
    case 0: d += "00000000001", x -= 11; break;
    case 1: {  // one unit less in the last place of the digits
      std::size_t i = d.size();
      while (d[--i] == '0') d[i] = '9';
      --d[i];
      break;
    }
    default: {
      const std::size_t first = negative ? 1 : 0, keep = std::min<std::size_t>(d.size() - first, 18 + index(30));
      x += static_cast<std::int64_t>(d.size() - first - keep);
      d.resize(first + keep);
    }
  }
  return d + "e" + std::to_string(x);
}

std::string triple_source::token_of(token_kind k) {
  const std::string sign = one_in(2) ? "-" : one_in(8) ? "+" : "";
  switch (k) {
    case token_kind::integer: {
      std::string t = sign + (one_in(8) ? "000" : "");
      t += std::to_string(1 + below(9));
      t += digits(index(25));
      return t;
    }
    case token_kind::short_decimal: return sign + short_decimal(true);
    case token_kind::exponent: {
      const std::int64_t e = one_in(4) ? (one_in(2) ? 4930 + static_cast<std::int64_t>(below(4))
                                                    : -4955 + static_cast<std::int64_t>(below(25)))
                                       : 28 + static_cast<std::int64_t>(below(4930));
      std::string t = sign + short_decimal(false);
      t += one_in(2) && e > 0 ? "e-" : "e";
      return t + std::to_string(e);
    }
    case token_kind::halfway:
    case token_kind::near_halfway:
    case token_kind::representable: return binary_value(k);
    case token_kind::boundary: {
      static const std::string max = exact_decimal(false, 0, ~std::uint64_t{0}, 16383 - 63);
      static const std::string threshold = exact_decimal(false, 1, ~std::uint64_t{0}, 16383 - 64);  // max + half a unit
      static const std::string least = exact_decimal(false, 0, 1, -16445);
      static const std::string half_least = exact_decimal(false, 0, 1, -16446);
      static const std::string least_normal = exact_decimal(false, 0, 1, -16382);
      static const std::string below_least_normal = exact_decimal(false, 0, (std::uint64_t{1} << 63) - 1, -16445);
      const std::string table[] = {max,
                                   threshold,
                                   threshold.substr(0, 40) + "e" + std::to_string(threshold.size() - 40),
                                   threshold + "1e-1",
                                   least,
                                   half_least,
                                   half_least + "1",
                                   half_least.substr(0, half_least.find('e')) + "1e-16447",
                                   least_normal,
                                   below_least_normal,
                                   "0e999999999999",
                                   "0.000",
                                   ".5",
                                   "5.",
                                   "000123.4500",
                                   "1e-99999999999999999999",
                                   "1e+0000000000000000000000000005",
                                   "1.18973149535723176502e+4932",
                                   "1.18973149535723176508e+4932",
                                   "3.6451995318824746025e-4951",
                                   "1.8225997659412373012e-4951",
                                   "1.8225997659412373013e-4951"};
      return sign + table[below(std::size(table))];
    }
    case token_kind::long_digits: {
      const std::size_t n = one_in(40) ? 1000 + index(11000) : 20 + index(380);
      std::string d = sign + std::to_string(1 + below(9));
      d += digits(n);
      d.insert(d.begin() + static_cast<std::ptrdiff_t>(sign.size() + index(d.size() - sign.size())), '.');
      return d + "e" + std::to_string(static_cast<std::int64_t>(below(200)) - 100 - static_cast<std::int64_t>(n / 2));
    }
  }
  return "0";
}

std::string triple_source::token(std::size_t slot) {
  constexpr token_kind kinds[] = {token_kind::integer,       token_kind::integer,       token_kind::short_decimal,
                                  token_kind::short_decimal, token_kind::short_decimal, token_kind::exponent,
                                  token_kind::exponent,      token_kind::halfway,       token_kind::halfway,
                                  token_kind::near_halfway,  token_kind::near_halfway,  token_kind::representable,
                                  token_kind::representable, token_kind::boundary,      token_kind::long_digits};
  tokens_[slot] = kinds[below(std::size(kinds))];
  return token_of(tokens_[slot]);
}

std::array<std::string, 3> triple_source::next() {
  std::array<std::string, 3> t;
  const std::uint64_t pick = below(20);
  kind_ = pick < 6    ? triple_kind::independent
          : pick < 11 ? triple_kind::sum
          : pick < 14 ? triple_kind::cancel
          : pick < 17 ? triple_kind::pythagorean
                      : triple_kind::power_edge;
  switch (kind_) {
    case triple_kind::independent:
      for (std::size_t i = 0; i < 3; ++i) t[i] = token(i);
      break;
    case triple_kind::sum: {  // c the exact sum of a and b, or its neighbour
      t[0] = token(0), t[1] = token(1);
      tokens_[2] = token_kind::representable;
      const powereq::extended s = parsed(t[0]) + parsed(t[1]);
      t[2] = s.is_nan() || s.is_infinite() ? token(2) : exact_of(s);
      if (one_in(4)) t[2] = exact_of(s * powereq::extended::from_double(1.0 + 0x1p-52));
      break;
    }
    case triple_kind::cancel: {  // b = -a, c zero or a's neighbour
      t[0] = token(0);
      t[1] = t[0][0] == '-' || t[0][0] == '+' ? t[0].substr(1) : t[0];
      if (t[0][0] != '-') t[1].insert(t[1].begin(), '-');
      tokens_[1] = tokens_[0];
      t[2] = one_in(2) ? (one_in(2) ? "-0" : "0") : token(2);
      if (one_in(3)) std::swap(t[0], t[2]);
      break;
    }
    case triple_kind::pythagorean: {  // k(m^2 - n^2), 2kmn, k(m^2 + n^2) times 2^s anywhere
      const std::uint64_t m = 2 + below(1 << 20), n = 1 + below(m - 1);
      const std::uint64_t v[3] = {m * m - n * n, 2 * m * n, m * m + n * n};
      const int s = one_in(50) ? static_cast<int>(below(16600)) - 8300 : static_cast<int>(below(200)) - 100;
      for (std::size_t i = 0; i < 3; ++i) {
        const bool negative = one_in(2);
        t[i] = exact_decimal(negative, 0, v[i], s), tokens_[i] = token_kind::representable;
      }
      break;
    }
    case triple_kind::power_edge: {  // values whose squares or cubes overflow or underflow, or nearly
      // 2^e and 10^d near each: squares or cubes at the largest finite
      // value, at the least normal and at the least subnormal.
      constexpr int edges[][2] = {{8192, 2466}, {-8191, -2466}, {-8223, -2476},
                                  {5461, 1644}, {-5461, -1644}, {-5482, -1651}};
      for (std::size_t i = 0; i < 3; ++i) {
        const auto& edge = edges[below(std::size(edges))];
        const bool negative = one_in(2);
        const int nearby = static_cast<int>(below(5)) - 2;
        if (one_in(50)) {
          t[i] = exact_decimal(negative, 0, rng_() | (std::uint64_t{1} << 63), edge[0] + nearby - 63);
          tokens_[i] = token_kind::representable;
        } else {
          t[i].assign(negative ? 1 : 0, '-');
          t[i] += short_decimal(false);
          t[i] += 'e';
          t[i] += std::to_string(edge[1] + nearby);
          tokens_[i] = token_kind::exponent;
        }
      }
      break;
    }
  }
  return t;
}

}  // namespace powereq_testing
