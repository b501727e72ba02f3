#include <gtest/gtest.h>

#include "test_support.h"

namespace d2s {
namespace {

using testing::ParserOn;

// Reads every token of `input` as the rules file would be read (lines from
// 1). Tokens and error messages come in the order they happened; a message
// is written as "!" followed by its text.
std::vector<std::string> Lex(const std::string& input) {
  ParserOn p(input);
  p.parser.ResetLexer();
  std::vector<std::string> seen;
  for (int guard = 0; guard < 1000; ++guard) {
    const std::size_t errorsBefore = p.output.errors.size();
    const std::string token = p.parser.NextToken();
    for (std::size_t i = errorsBefore; i < p.output.errors.size(); ++i) {
      seen.push_back("!" + p.output.errors[i]);
    }
    if (token.empty() && p.parser.src.AtEnd()) break;
    seen.push_back(token);
  }
  return seen;
}

struct LexCase {
  const char* name;
  std::string input;
  std::vector<std::string> expected;
};

class TokenizerTable : public ::testing::TestWithParam<LexCase> {};

TEST_P(TokenizerTable, GivesTokensAndErrorsInOrder) {
  EXPECT_EQ(Lex(GetParam().input), GetParam().expected) << GetParam().name;
}

const LexCase kCases[] = {
    {"atom", "parent(X,Y)", {"parent", "(", "X", ",", "Y", ")"}},
    {"rule", "q(X) :- p(X).", {"q", "(", "X", ")", ":-", "p", "(", "X", ")", "."}},
    {"keyword then bracket", "COUNT(", {"COUNT", "("}},
    {"keyword then close", "count)", {"!Unexpected ) at Line 1 Row 6", "count"}},
    {"longer word", "Counter)", {"Counter", ")"}},
    {"sum is a word", "sum)", {"sum", ")"}},
    {"subtota then blank", "subtota ", {"!Unexpected   at Line 1 Row 8", "subtota"}},
    {"c then colon", "c:-", {"!Unexpected : at Line 1 Row 2", "c", "-"}},
    {"b then implies", "b:-", {"b", ":-"}},
    {"less or equal", "X<=5", {"X", "<=", "5"}},
    {"less then greater", "X<>5", {"X", "!Unexpected > at Line 1 Row 3", "<", "5"}},
    {"greater then equal", "X>=5", {"X", ">", "=", "5"}},
    {"equal then greater", "X=>5", {"X", "=>", "5"}},
    {"backslash plus", "\\+p", {"\\+", "p"}},
    {"backslash equal", "\\=", {"!Unexpected = at Line 1 Row 2", "\\"}},
    {"decimal", "3,14 ", {"3,14"}},
    {"decimal ends at comma", "3,14,5", {"3,14", ",", "5"}},
    {"number then word", "3,a", {"3", ",", "a"}},
    {"number before bracket", "q(5)", {"q", "(", "5", ")"}},
    {"number before square bracket", "[5]", {"[", "5", "]"}},
    {"fraction before bracket", "(2,5)", {"(", "2,5", ")"}},
    {"number then colon", "5:", {"!Unexpected : at Line 1 Row 2", "5"}},
    {"comma then bracket loses both", "5,)", {"!Unexpected ) at Line 1 Row 3", "5"}},
    {"signed", "-7", {"-7"}},
    {"sign then blank", "- 7", {"!Unexpected   at Line 1 Row 2", "-", "7"}},
    {"quoted", "\"abc\" `x-1\"", {"\"abc\"", "`x-1\""}},
    {"quoted blank",
     "\"a b\"",
     {"!Unexpected   at Line 1 Row 3", "\"a", "!Unexpected \" at Line 1 Row 5", "b"}},
    {"quoted line break dropped", "\"ab\r\ncd\"", {"\"abcd\""}},
    {"line comment", "% note\r\np", {"p"}},
    {"line comment at end", "p % note", {"p"}},
    {"line comment ending in CR", "p % note\r", {"p"}},
    {"line comment with lone CR", "% a\rb\r\np", {"p"}},
    {"block comment", "/* a */p", {"p"}},
    {"star in block comment",
     "/* 2*3 */",
     {"!Unexpected 3 at Line 1 Row 6", "", "!Unexpected * at Line 1 Row 8", ""}},
    {"block comment counts lines", "/*\r\n*/\t", {"!Unexpected \t at Line 2 Row 3"}},
    {"block comment lone LF", "/*\n\n*/ \t", {"!Unexpected \t at Line 3 Row 4"}},
    {"unclosed block comment", "p /* no end", {"p", "!Unexpected end of file at Line 1 Row 11"}},
    {"unclosed after star", "p /* *", {"p", "!Unexpected end of file at Line 1 Row 6"}},
    {"slash alone", "/x p", {"!Unexpected x at Line 1 Row 2", "", "p"}},
    {"tab between tokens", "a \tb", {"a", "!Unexpected \t at Line 1 Row 3", "", "b"}},
    {"tab ends a word", "a\tb", {"!Unexpected \t at Line 1 Row 2", "a", "b"}},
    {"crlf inside token", "ab\r\ncd", {"abcd"}},
    {"crlf inside operator", "<\r\n=", {"<="}},
    {"lone LF between tokens", "a \nb\n\tc", {"a", "!Unexpected \t at Line 3 Row 1", "b", "c"}},
    {"lone LF inside token", "ab\ncd", {"abcd"}},
    {"CR without LF", "a\rb", {"!Unexpected b at Line 1 Row 3", "a"}},
    {"only CR bytes", "\r\r\r", {"!Unexpected \r at Line 1 Row 2", ""}},
    {"CR at the end", "a\r", {"a"}},
    {"error on third line",
     "a.\r\n\r\np(X;Y)",
     {"a", ".", "p", "(", "!Unexpected ; at Line 3 Row 4", "X", "Y", ")"}},
    {"number, comma, line break",
     "S > 5000,\r\n not q(S)",
     {"S", ">", "5000", ",", "not", "q", "(", "S", ")"}},
    {"number, comma, lone LF", "5000,\nb\t", {"5000", ",", "!Unexpected \t at Line 2 Row 2", "b"}},
    {"keyword then comma", "not,", {"!Unexpected , at Line 1 Row 4", "not"}},
    {"keyword forms",
     "NOT( SUBTOTAL( Max( avg/**/ stdev%x\r\n",
     {"NOT", "(", "SUBTOTAL", "(", "Max", "(", "avg", "stdev"}},
    {"keyword prefix", "nothing Average", {"nothing", "Average"}},
    {"extra letters",
     "\xC8ierny \xBE"
     "a",
     {"\xC8ierny",
      "\xBE"
      "a"}},
    {"letters outside the set", "a\x8E", {"!Unexpected \x8E at Line 1 Row 2", "a"}},
    {"not sign", "\xAC p", {"\xAC", "p"}},
    {"signs in names", "a-b X+1 _y", {"a-b", "X+1", "_y"}},
};

INSTANTIATE_TEST_SUITE_P(EdgeCases, TokenizerTable, ::testing::ValuesIn(kCases));

TEST(Tokenizer, RowIsTheColumnOfTheLastByteRead) {
  ParserOn p("ab c");
  p.parser.ResetLexer();
  EXPECT_EQ(p.parser.NextToken(), "ab");
  EXPECT_EQ(p.parser.lex.row, 2);
  EXPECT_EQ(p.parser.NextToken(), "c");
  EXPECT_EQ(p.parser.lex.row, 4);
}

TEST(Tokenizer, SchemaLinesCountFromZero) {
  ParserOn p("\t");
  p.parser.NextToken();
  EXPECT_EQ(p.output.errors, std::vector<std::string>{"Unexpected \t at Line 0 Row 1"});
}

TEST(Tokenizer, PushBackGivesTheLastTokenReadFromTheFile) {
  ParserOn p("a b");
  p.parser.ResetLexer();
  EXPECT_EQ(p.parser.NextToken(), "a");
  EXPECT_EQ(p.parser.NextToken(), "b");
  EXPECT_EQ(p.parser.NextToken(), "");  // at the end: `token` stays "b"
  EXPECT_EQ(p.parser.lex.token, "b");
  p.parser.UngetToken();
  p.parser.UngetToken();  // a flag, not a stack
  EXPECT_EQ(p.parser.NextToken(), "b");
  EXPECT_EQ(p.parser.NextToken(), "");
}

TEST(Tokenizer, BlanksBeforeTheEndGiveAnEmptyToken) {
  ParserOn p("a   ");
  p.parser.ResetLexer();
  EXPECT_EQ(p.parser.NextToken(), "a");
  EXPECT_EQ(p.parser.NextToken(), "");
  EXPECT_EQ(p.parser.lex.token, "");
}

TEST(Tokenizer, ResetLexer) {
  ParserOn p("x");
  p.parser.lex = {true, "tok", 7, 9, 24};
  p.parser.ResetLexer();
  EXPECT_FALSE(p.parser.lex.pushedBack);
  EXPECT_EQ(p.parser.lex.token, "");
  EXPECT_EQ(p.parser.lex.line, 1);
  EXPECT_EQ(p.parser.lex.row, 0);
  EXPECT_EQ(p.parser.lex.resumeState, 0);
}

TEST(Tokenizer, UnknownStateIsReported) {
  ParserOn p("x");
  p.parser.ResetLexer();
  std::string result = "junk";
  p.parser.LexState(40, result);
  EXPECT_EQ(result, "");
  EXPECT_EQ(p.output.errors,
            std::vector<std::string>{"Unexpected wrong Lexer state 40 at Line 1 Row 0"});
}

// Tokens, comments and blanks of any length are read in one pass, without
// recursion.
TEST(Tokenizer, HugeTokensCommentsAndBlanks) {
  const std::size_t size = 10u << 20;
  EXPECT_EQ(Lex(std::string(size, 'w')), std::vector<std::string>{std::string(size, 'w')});
  EXPECT_EQ(Lex("/*" + std::string(size, 'c') + "*/p"), std::vector<std::string>{"p"});
  EXPECT_EQ(Lex("%" + std::string(size, 'c') + "\r\np"), std::vector<std::string>{"p"});
  EXPECT_EQ(Lex(std::string(size, ' ') + "p"), std::vector<std::string>{"p"});
  ParserOn p(std::string(size, '\n') + "\t");
  p.parser.ResetLexer();
  p.parser.NextToken();
  EXPECT_EQ(p.output.errors, std::vector<std::string>{"Unexpected \t at Line " +
                                                      std::to_string(size + 1) + " Row 1"});
}

}  // namespace
}  // namespace d2s
