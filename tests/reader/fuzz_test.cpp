// Rules files of random tokens, random bytes, and good programs cut at every
// position: the whole translation always ends, with output and messages
// bounded by the size of the input.

#include <gtest/gtest.h>

#include "test_support.h"

namespace d2s {
namespace {

void TranslateRules(const std::string& rules) {
  testing::ProgramOf read("emp(name, dept, salary)", rules);
  // Every byte is read a bounded number of times, so neither the messages
  // nor the SQL can grow beyond a multiple of the input.
  const std::size_t n = rules.size() + 1;
  EXPECT_LE(read.output.errors.size(), 4 * n);
  const std::vector<std::string> lines = read.Sql();
  std::size_t bytes = 0;
  for (const std::string& line : lines)
    bytes += line.size() + 1;
  EXPECT_LE(bytes, 2000 * n * n) << rules;
  // Writing only reads the program: a second time gives the same lines.
  EXPECT_EQ(read.Sql(), lines) << rules;
}

const char* const kProgram =
    "bossof(N, B) :- emp(N, D, S), dept(D, B).\r\n"
    "rich(N) :- emp(N, D, S), S > 5000, not(D = board).\r\n"
    "% comment\r\n"
    "rich(N) :- bossof(N, B), \\+ emp(B, board, S).\r\n"
    "t(D, T) :- SUBTOTAL(emp(N, D, S), [D] [sum(S, T)]).\r\n"
    "/* block */ any :- emp(N, D, 3,5), N <= \"x\".\r\n";

TEST(Fuzz, ProgramsCutAtEveryPosition) {
  const std::string program = kProgram;
  for (std::size_t cut = 0; cut <= program.size(); ++cut)
    TranslateRules(program.substr(0, cut));
}

TEST(Fuzz, RandomTokens) {
  const char* const tokens[] = {"p",     "q",   "X",    "Y",    "(",        ")",     ",",   ".",
                                ":-",    "not", "\\+",  "\xAC", "SUBTOTAL", "[",     "]",   "sum",
                                "count", "<",   "=",    ">",    "<=",       "5",     "3,5", "\"s\"",
                                "_",     " ",   "\r\n", "\n",   "%c\r\n",   "/*c*/", "emp", "Max"};
  testing::Random random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string rules;
    const std::uint32_t length = random(60);
    for (std::uint32_t i = 0; i < length; ++i) {
      rules += tokens[random(sizeof tokens / sizeof *tokens)];
      if (random(3) == 0) rules += ' ';
    }
    TranslateRules(rules);
  }
}

TEST(Fuzz, RandomBytes) {
  testing::Random random(11);
  for (int round = 0; round < 2000; ++round) {
    std::string rules(random(120), '\0');
    for (char& c : rules)
      c = static_cast<char>(random(256));
    TranslateRules(rules);
  }
  TranslateRules(std::string(1 << 16, '\r'));
  TranslateRules(std::string(1 << 16, '('));
}

}  // namespace
}  // namespace d2s
