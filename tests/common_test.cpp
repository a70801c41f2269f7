// The tokeniser and the integer parser shared by the programs.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "cli.hpp"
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
  EXPECT_EQ(in.error(), 0);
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
    const std::size_t length = i == 30000 ? 300000 : 1 + rng() % 24;
    std::string token;
    for (std::size_t j = 0; j < length; ++j) token += static_cast<char>('!' + rng() % 94);
    text += token;
    const auto gap = 1 + rng() % 3;
    for (unsigned j = 0; j < gap; ++j) text += spaces[rng() % 6];
    expected.push_back(std::move(token));
  }
  text.pop_back();  // the last token ends at the end of the input

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    std::mt19937 chunk_rng(99);
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t n = std::min<std::size_t>(text.size() - at, 1 + chunk_rng() % 100000);
      const ssize_t w = write(fds[1], text.data() + at, n);
      if (w <= 0) break;
      at += static_cast<std::size_t>(w);
    }
    close(fds[1]);
  });
  numtools::token_reader in(fds[0]);
  const auto tokens = all_tokens(in);
  writer.join();
  close(fds[0]);
  EXPECT_EQ(in.error(), 0);
  ASSERT_EQ(tokens.size(), expected.size());
  EXPECT_TRUE(tokens == expected);
}

TEST(TokenReader, ReportsReadErrors) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  numtools::token_reader in(fds[1]);  // the write end cannot be read
  EXPECT_FALSE(in.next().has_value());
  EXPECT_NE(in.error(), 0);
  close(fds[0]);
  close(fds[1]);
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
    std::int64_t value = 0;
    EXPECT_EQ(numtools::parse_integer(r.token, value), r.status) << r.token;
    if (r.status == parse_status::ok) {
      EXPECT_EQ(value, r.value) << r.token;
    }
  }
}

TEST(Quoted, ShowsUnprintableBytesAndShortensLongTokens) {
  EXPECT_EQ(numtools::quoted("abc"), "'abc'");
  EXPECT_EQ(numtools::quoted(std::string_view("a\0\x1b\xff", 4)), "'a\\x00\\x1b\\xff'");
  EXPECT_EQ(numtools::quoted(std::string(100, '7')), "'" + std::string(64, '7') + "...'");
}

}  // namespace
