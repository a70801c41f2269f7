// The tokeniser and the integer parser shared by the programs.

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#else
#include <sys/mman.h>
#endif

#include "messages.hpp"
#include "ordered_pipeline.hpp"
#include "numtools/parse.hpp"
#include "decimal.hpp"
#include "run_program.hpp"
#include "token_reader.hpp"

namespace {

std::vector<std::string> all_tokens(numtools::token_reader& in) {
  std::vector<std::string> tokens;
  while (auto t = in.next()) tokens.emplace_back(*t);
  return tokens;
}

TEST(TokenReader, EveryKindOfWhiteSpaceSeparates) {
  numtools::token_reader in(std::string_view(" \t1\n2\r\n3\v4\f5  \n"));
  EXPECT_EQ(all_tokens(in), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(in.failure(), "");
}

TEST(TokenReader, EmptyAndBlankInputsHaveNoTokens) {
  for (std::string_view text : {"", " ", "\n\n\t\r"}) {
    numtools::token_reader in(text);
    EXPECT_FALSE(in.next().has_value()) << '"' << text << '"';
  }
}

// Tokens cut by block boundaries and by short reads from a pipe come out
// whole: random tokens (one far longer than a block) written in random chunks.
TEST(TokenReader, TokensSurviveBlockBoundariesAndShortReads) {
  std::mt19937 rng(12345);
  std::vector<std::string> expected;
  std::string text;
  const char* spaces = " \t\n\r\v\f";
  for (int i = 0; i < 60000; ++i) {
    // One token of the greatest length accepted, the rest short.
    const std::size_t length = i == 30000 ? numtools::token_reader::max_token : 1 + rng() % 24;
    std::string token;
    for (std::size_t j = 0; j < length; ++j) token += static_cast<char>('!' + rng() % 94);
    text += token;
    const auto gap = 1 + rng() % 3;
    for (unsigned j = 0; j < gap; ++j) text += spaces[rng() % 6];
    expected.push_back(std::move(token));
  }
  text.pop_back();  // the last token ends at the end of the input

  int fds[2];
#ifdef _WIN32
  ASSERT_EQ(_pipe(fds, 1 << 16, _O_BINARY), 0);
#else
  ASSERT_EQ(pipe(fds), 0);
#endif
  std::thread writer([&] {
    std::mt19937 chunk_rng(99);
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t n = std::min<std::size_t>(text.size() - at, 1 + chunk_rng() % 100000);
      const auto w = write(fds[1], text.data() + at, static_cast<unsigned>(n));
      if (w <= 0) break;
      at += static_cast<std::size_t>(w);
    }
    close(fds[1]);
  });
  numtools::token_reader in(fds[0]);
  const auto tokens = all_tokens(in);
  writer.join();
  close(fds[0]);
  EXPECT_EQ(in.failure(), "");
  ASSERT_EQ(tokens.size(), expected.size());
  EXPECT_TRUE(tokens == expected);
}

// A read that fails after part of the input arrived: "20 1" lies at the end
// of a mapped page, read through /proc/self/mem, and the next page is not
// mapped, so the read after it fails with EIO. "1" may go on past the failed
// read, so it must not come out as a token.
TEST(TokenReader, ATokenCutByAReadErrorIsNotReturned) {
#ifdef _WIN32
  POSIX_ONLY("mmap and /proc/self/mem, for a read that fails part way");
#else
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  auto* pages = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(pages, MAP_FAILED);
  ASSERT_EQ(munmap(pages + page, page), 0);
  const std::string_view text = "20 1";
  std::memcpy(pages + page - text.size(), text.data(), text.size());
  const int fd = open("/proc/self/mem", O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_GE(lseek(fd, static_cast<off_t>(reinterpret_cast<std::uintptr_t>(pages + page - text.size())), SEEK_SET), 0);
  numtools::token_reader in(fd);
  EXPECT_EQ(in.next(), std::optional<std::string_view>("20"));
  EXPECT_FALSE(in.next().has_value());
  EXPECT_EQ(in.failure(), "read error: Input/output error");
  close(fd);
  munmap(pages, page);
#endif
}

TEST(ParseInteger, AcceptsOnlyASignAndDecimalDigits) {
  using numtools::parse_status;
  struct row {
    const char* token;
    parse_status status;
    std::int64_t value;
  };
  const row rows[] = {
      {"0", parse_status::ok, 0},
      {"-0", parse_status::ok, 0},
      {"+17", parse_status::ok, 17},
      {"-17", parse_status::ok, -17},
      {"007", parse_status::ok, 7},
      {"9223372036854775807", parse_status::ok, INT64_MAX},
      {"-9223372036854775808", parse_status::ok, INT64_MIN},
      {"9223372036854775808", parse_status::out_of_range, 0},
      {"-9223372036854775809", parse_status::out_of_range, 0},
      {"+99999999999999999999999", parse_status::out_of_range, 0},
      {"", parse_status::not_integer, 0},
      {"+", parse_status::not_integer, 0},
      {"-", parse_status::not_integer, 0},
      {"+-5", parse_status::not_integer, 0},
      {"-+5", parse_status::not_integer, 0},
      {"++5", parse_status::not_integer, 0},
      {"3x", parse_status::not_integer, 0},
      {"1.5", parse_status::not_integer, 0},
      {"0x10", parse_status::not_integer, 0},
      {"1e3", parse_status::not_integer, 0},
      {"99999999999999999999x", parse_status::not_integer, 0},
  };
  for (const auto& r : rows) {
    std::int64_t value = 12345;  // left as it is unless the token is read
    EXPECT_EQ(numtools::parse_integer(r.token, value), r.status) << r.token;
    EXPECT_EQ(value, r.status == parse_status::ok ? r.value : 12345) << r.token;
  }
}

// Every digit count, its boundaries, and random values of every bit length.
std::vector<std::uint64_t> awkward_values() {
  std::vector<std::uint64_t> values = {0, UINT64_MAX, UINT64_MAX - 1, std::uint64_t{INT64_MAX}};
  for (std::uint64_t p = 1; p <= UINT64_MAX / 10; p *= 10) {
    for (std::uint64_t v : {p - 1, p, p + 1, 10 * p - 1}) values.push_back(v);
  }
  std::mt19937_64 rng(7);
  for (int i = 0; i < 100000; ++i) values.push_back(rng() >> (rng() % 64));
  // Runs of nearby values, which share their leading digits, across 10^8
  // boundaries and digit counts, and alternating between 16 digits or fewer
  // and more.
  for (std::uint64_t v = std::uint64_t{INT64_MAX} - 5000; v < std::uint64_t{INT64_MAX}; v += 7) values.push_back(v);
  for (const std::uint64_t around :
       {std::uint64_t{100000000}, std::uint64_t{1000000000000}, std::uint64_t{10000000000000000}}) {
    for (std::uint64_t v = around - 3000; v < around + 3000; v += 7) values.push_back(v);
  }
  for (std::uint64_t v = 123456789012345; v < 123456799012345; v += 999983) {
    values.push_back(v);
    values.push_back(v * 1000);
  }
  return values;
}

TEST(WriteDecimal, AgreesWithToChars) {
  numtools::leading_digits last;
  for (const std::uint64_t v : awkward_values()) {
    char mine[32], again[32], theirs[32];
    const char* end = numtools::write_decimal(mine, v);
    const char* end_again = numtools::write_decimal(again, v, last);
    const auto [ptr, ec] = std::to_chars(theirs, theirs + sizeof theirs, v);
    const std::string_view expected(theirs, static_cast<std::size_t>(ptr - theirs));
    ASSERT_EQ(std::string_view(mine, static_cast<std::size_t>(end - mine)), expected);
    ASSERT_EQ(std::string_view(again, static_cast<std::size_t>(end_again - again)), expected);
  }
}

// Every level here writes what the scalar path does, in batches of every
// length from 0 to 40 (whole groups of eight, values left over, groups with
// values of 10^16 or more among smaller ones), and nothing past the room
// that write_lines asks for.
TEST(WriteLines, EveryLevelWritesWhatTheScalarPathDoes) {
  const auto levels = numtools::levels_here();
  if (levels.size() == 1) GTEST_SKIP() << "no level here but scalar";
  std::vector<std::int64_t> values;
  for (const std::uint64_t v : awkward_values()) {
    if (v <= INT64_MAX) values.push_back(static_cast<std::int64_t>(v));
  }
  // Each side of multiples of 10^8 above 2^53, where the double nearest a
  // value may be the multiple itself.
  for (const std::int64_t m : {90071993, 90071994, 95000001, 99999999, 100000000}) {
    for (const std::int64_t d : {-3, -1, 0, 1}) values.push_back(m * 100000000 + d);
  }
  for (const auto level : std::span(levels).subspan(1)) {
    numtools::leading_digits scalar_last, vector_last;
    for (std::size_t at = 0, batch = 0; at < values.size(); at += batch % 41, ++batch) {
      const std::span<const std::int64_t> some(values.data() + at, std::min(batch % 41, values.size() - at));
      const std::size_t room = some.size() * numtools::line_room;
      std::string scalar(room, '#'), vector(room + 64, '#');
      const char* scalar_end = numtools::detail::write_lines_scalar(scalar.data(), some, scalar_last);
      const char* vector_end = numtools::write_lines(vector.data(), some, vector_last, level);
      ASSERT_EQ(std::string_view(vector.data(), vector_end), std::string_view(scalar.data(), scalar_end))
          << numtools::isa_name(level) << " at " << at;
      ASSERT_EQ(vector.substr(room), std::string(64, '#')) << numtools::isa_name(level) << " at " << at;
    }
  }
}

// GCC 12 at -O3 takes "'" + std::string(...) for an overlapping copy.
std::string in_quotes(const std::string& s) {
  std::string out(1, '\'');
  out += s;
  out += '\'';
  return out;
}

// Every message maps back to one token: quotes, backslashes and non-printing
// bytes are escaped, and a long token keeps its start and its end.
TEST(Quoted, EscapesAndShortensSoThatNoTwoTokensLookAlike) {
  const std::string forty_ones(40, '1'), twenty_fives(20, '5');
  struct row {
    std::string token, shown;
  };
  const row rows[] = {
      {"abc", "'abc'"},
      {std::string("a\0\x1b\xff", 4), "'a\\x00\\x1b\\xff'"},
      {"\\x00", "'\\\\x00'"},  // a literal backslash-x-0-0 is not a NUL byte
      {"it's", "'it\\'s'"},
      {"\u2026", "'\\xe2\\x80\\xa6'"},  // a real ellipsis is not the elision mark
      {std::string(64, '7'), in_quotes(std::string(64, '7'))},
      {forty_ones + std::string(1000, '0') + twenty_fives, in_quotes(forty_ones + "\u2026" + twenty_fives)},
  };
  for (const auto& r : rows) EXPECT_EQ(numtools::quoted(r.token), r.shown) << r.token;
  EXPECT_EQ(numtools::quoted_start(std::string(100, '0')), in_quotes(std::string(40, '0') + "\u2026"));
}

// No token may be longer than max_token bytes: a longer one, however long,
// is an error after max_token + 1 bytes, with its start in the message.
TEST(TokenReader, ATokenLongerThanTheLimitIsAnError) {
  const std::size_t limit = numtools::token_reader::max_token;
  const std::string at_limit = std::string(limit, '7') + " 1", over = std::string(limit + 1, '0') + " 5";
  numtools::token_reader fits(at_limit);
  EXPECT_EQ(fits.next()->size(), limit);
  numtools::token_reader too_long(over);
  EXPECT_FALSE(too_long.next().has_value());
  // Formed by appends: GCC 12 at -O3 warns falsely on "'" + string here.
  EXPECT_EQ(too_long.failure(), std::string("'").append(40, '0').append("\u2026' is longer than 65536 bytes"));
}

// The pipeline's pieces, which the listing uses for parts longer than their
// slots: item k comes in k % 4 + 1 pieces, all in order with the last one
// marked, on workers that step down when their state cannot be had, and no
// worker runs further ahead than the window of the workers had and one
// more. A stop while producers wait on their pieces releases them.
TEST(OrderedPipeline, ThreadsHandOverItemsInPiecesInOrder) {
  struct piece {
    std::size_t k = 0;
    int at = 0;
  };
  struct row {
    unsigned asked, had;
  };
  for (const row r : {row{1, 1}, row{4, 4}, row{8, 3}}) {
    const unsigned asked = r.asked, had = r.had;
    constexpr std::size_t count = 60;
    numtools::ordered_pipeline<piece> pipeline(count, asked + 1);
    std::atomic<std::size_t> consumed{0}, ahead{0};
    unsigned made = 0;
    const auto make = [&] {
      if (made++ == had) throw std::bad_alloc();
      return 0;
    };
    ASSERT_EQ(pipeline.start(asked, make,
                             [&](int, std::size_t k, piece& p) {
                               std::size_t seen = ahead.load();
                               while (k - consumed.load() > seen && !ahead.compare_exchange_weak(seen, k - consumed)) {}
                               for (p = {k, 0}; p.at < static_cast<int>(k % 4); ++p.at) {
                                 if (!pipeline.hand_over_piece(k)) throw std::logic_error("stopped");
                               }
                             }),
              had);
    std::vector<std::string> got, expected;
    for (std::size_t k = 0; k < count; ++k) {
      for (int at = 0; at <= static_cast<int>(k % 4); ++at) {
        expected.push_back(std::to_string(k) + "." + std::to_string(at) + (at == static_cast<int>(k % 4) ? "!" : ""));
      }
    }
    for (const piece* p = pipeline.next([](std::size_t, piece&) {}); p != nullptr;
         p = pipeline.next([](std::size_t, piece&) {})) {
      const bool last = pipeline.last_piece();
      got.push_back(std::to_string(p->k) + "." + std::to_string(p->at) + (last ? "!" : ""));
      if (last) ++consumed;
      pipeline.release();
    }
    EXPECT_EQ(got, expected) << asked << " workers asked, " << had << " had";
    EXPECT_LE(ahead.load(), had) << asked << " workers asked, " << had << " had";
    EXPECT_FALSE(pipeline.failed());
  }
  // Stopped with the first piece of item 1 taken and not released: its
  // producer, waiting for the release, is let go, and so are any others
  // waiting on theirs.
  numtools::ordered_pipeline<piece> pipeline(8, 4);
  std::atomic<int> let_go{0};
  pipeline.start(
      3, [] { return 0; },
      [&](int, std::size_t k, piece& p) {
        p = {k, 0};
        if (k > 0 && !pipeline.hand_over_piece(k)) ++let_go;
      });
  const piece* first = pipeline.next([](std::size_t, piece&) {});
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(pipeline.last_piece());
  pipeline.release();
  const piece* second = pipeline.next([](std::size_t, piece&) {});
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->k, 1u);
  EXPECT_FALSE(pipeline.last_piece());
  pipeline.stop();
  EXPECT_GE(let_go.load(), 1);
}

}  // namespace
