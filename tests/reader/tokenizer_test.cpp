// The tokenizer on its own: token texts, kinds and positions, the messages
// about bad bytes, and push-back.

#include "reader/tokenizer.h"

#include <gtest/gtest.h>

#include "model/text.h"
#include "test_support.h"

namespace d2s {
namespace {

using classic::Token;
using classic::TokenKind;
using testing::RecordingOutput;
using Strings = std::vector<std::string>;

// Reads every token of `input` as the rules file is read (lines from 1).
// Tokens and error messages come in the order they happened; a message is
// written as "!" followed by its text.
Strings Lex(const std::string& input) {
  RecordingOutput output;
  Tokenizer lex(input, output, 1);
  Strings seen;
  for (int guard = 0; guard < 1000; ++guard) {
    const std::size_t errorsBefore = output.errors.size();
    const Token token = lex.Next();
    for (std::size_t i = errorsBefore; i < output.errors.size(); ++i)
      seen.push_back("!" + output.errors[i]);
    if (token.AtEnd()) break;
    seen.emplace_back(token.text);
  }
  return seen;
}

struct LexCase {
  const char* name;
  std::string input;
  Strings expected;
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

const char* KindName(TokenKind kind) {
  switch (kind) {
    case TokenKind::kWord:
      return "word";
    case TokenKind::kInteger:
      return "integer";
    case TokenKind::kDecimal:
      return "decimal";
    case TokenKind::kQuoted:
      return "quoted";
    case TokenKind::kSymbol:
      return "symbol";
    case TokenKind::kRejected:
      return "rejected";
    case TokenKind::kEnd:
      return "end";
  }
  return "?";
}

// Every token of `input` up to the end as "kind text line:row" (a token
// without text as its kind alone), and the end itself as "end".
Strings Kinds(const std::string& input, std::int64_t firstLine = 1) {
  RecordingOutput output;
  Tokenizer lex(input, output, firstLine);
  Strings seen;
  for (int guard = 0; guard < 1000; ++guard) {
    const Token token = lex.Next();
    std::string s = KindName(token.kind);
    if (!token.text.empty()) {
      s += ' ';
      s += token.text;
      s += ' ';
      s += std::to_string(token.line);
      s += ':';
      s += std::to_string(token.row);
    }
    seen.push_back(s);
    if (token.AtEnd()) {
      // Once ended, the input stays ended.
      EXPECT_TRUE(lex.Next().AtEnd()) << input;
      EXPECT_TRUE(token.text.empty()) << input;
      break;
    }
  }
  return seen;
}

TEST(Tokenizer, KindsAndPositions) {
  struct Case {
    std::string input;
    Strings expected;
  };
  const Case cases[] = {
      {"q(X) :- p(X).",
       {"word q 1:1", "symbol ( 1:2", "word X 1:3", "symbol ) 1:4", "symbol :- 1:6", "word p 1:9",
        "symbol ( 1:10", "word X 1:11", "symbol ) 1:12", "symbol . 1:13", "end"}},
      {"5 -7 +3 3,14 (2,5)",
       {"integer 5 1:1", "integer -7 1:3", "integer +3 1:6", "decimal 3,14 1:9", "symbol ( 1:14",
        "decimal 2,5 1:15", "symbol ) 1:18", "end"}},
      {"\"abc\" `x-1\" _ _Y a-b SUBTOTAL count",
       {"quoted \"abc\" 1:1", "quoted `x-1\" 1:7", "word _ 1:13", "word _Y 1:15", "word a-b 1:18",
        "word SUBTOTAL 1:22", "word count 1:31", "end"}},
      {"<= => < = > [ ] \\+ \xAC ,",
       {"symbol <= 1:1", "symbol => 1:4", "symbol < 1:7", "symbol = 1:9", "symbol > 1:11",
        "symbol [ 1:13", "symbol ] 1:15", "symbol \\+ 1:17", "symbol \xAC 1:20", "symbol , 1:22",
        "end"}},
      // The row starts again on each line; a token that a line break cuts is
      // one token, at the place of its first byte.
      {"a\r\n  bc\n\n d", {"word a 1:1", "word bc 2:3", "word d 4:2", "end"}},
      {"x ab\r\ncd", {"word x 1:1", "word abcd 1:3", "end"}},
      {"/* x */p % c\r\n q", {"word p 1:8", "word q 2:2", "end"}},
      // A number before a comma that is no decimal comma gives the comma
      // back, also across a line break.
      {"3,a", {"integer 3 1:1", "symbol , 1:2", "word a 1:3", "end"}},
      {"5000,\r\n not", {"integer 5000 1:1", "symbol , 1:5", "word not 2:2", "end"}},
      // A bad byte where a token would begin gives a token without text.
      {"a \tb", {"word a 1:1", "rejected", "word b 1:4", "end"}},
      // Blanks, comments and bad bytes before the end are the end.
      {"a   ", {"word a 1:1", "end"}},
      {"p /* open", {"word p 1:1", "end"}},
      {"\t", {"end"}},
      {"", {"end"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Kinds(c.input), c.expected) << c.input;
}

// Each token that spells a keyword, as "text=keyword".
TEST(Tokenizer, KeywordsInAnyLetterCase) {
  auto keywords = [](const std::string& input) {
    RecordingOutput output;
    Tokenizer lex(input, output, 1);
    Strings seen;
    for (Token token = lex.Next(); !token.AtEnd(); token = lex.Next()) {
      const char* name = nullptr;
      switch (token.keyword()) {
        case Keyword::kNone:
          continue;
        case Keyword::kNot:
          name = "not";
          break;
        case Keyword::kSubtotal:
          name = "subtotal";
          break;
        case Keyword::kSum:
          name = "sum";
          break;
        case Keyword::kMin:
          name = "min";
          break;
        case Keyword::kMax:
          name = "max";
          break;
        case Keyword::kAvg:
          name = "avg";
          break;
        case Keyword::kStdev:
          name = "stdev";
          break;
        case Keyword::kCount:
          name = "count";
          break;
      }
      seen.push_back(std::string(token.text) + "=" + name);
    }
    return seen;
  };
  EXPECT_EQ(keywords("not Not \\+ \xAC nots snot \"not\" NOT(X"),
            (Strings{"not=not", "Not=not", "\\+=not", "\xAC=not", "NOT=not"}));
  EXPECT_EQ(keywords("SUM(sum Min max( AvG stdev count SubTotal( subtota sums 7"),
            (Strings{"SUM=sum", "sum=sum", "Min=min", "max=max", "AvG=avg", "stdev=stdev",
                     "count=count", "SubTotal=subtotal"}));
  // A line break inside a word is dropped: the word is still the keyword.
  EXPECT_EQ(keywords("SUB\r\nTOTAL("), (Strings{"SUBTOTAL=subtotal"}));
}

TEST(Tokenizer, LinesCountFromTheFirstLineGiven) {
  EXPECT_EQ(Kinds("a \r\nb", 0), (Strings{"word a 0:1", "word b 1:1", "end"}));
  RecordingOutput output;
  Tokenizer lex("\t", output, 0);
  EXPECT_TRUE(lex.Next().AtEnd());
  EXPECT_EQ(output.errors, Strings{"Unexpected \t at Line 0 Row 1"});
}

TEST(Tokenizer, RowIsTheColumnOfTheLastByteRead) {
  RecordingOutput output;
  Tokenizer lex("ab c", output, 1);
  EXPECT_EQ(lex.Next().text, "ab");
  EXPECT_EQ(lex.row(), 2);
  EXPECT_EQ(lex.Next().text, "c");
  EXPECT_EQ(lex.row(), 4);
  EXPECT_EQ(lex.line(), 1);
}

TEST(Tokenizer, PushBackGivesTheLastTokenReadFromTheInput) {
  RecordingOutput output;
  Tokenizer lex("a b", output, 1);
  EXPECT_EQ(lex.Next().text, "a");
  lex.Unget();
  EXPECT_EQ(lex.Next().text, "a");
  EXPECT_EQ(lex.Next().text, "b");
  EXPECT_TRUE(lex.Next().AtEnd());  // nothing is read at the end
  lex.Unget();
  lex.Unget();  // a flag, not a stack
  const Token again = lex.Next();
  EXPECT_EQ(again.text, "b");
  EXPECT_EQ(again.kind, TokenKind::kWord);
  EXPECT_EQ(again.row, 3);
  EXPECT_TRUE(lex.Next().AtEnd());
}

TEST(Tokenizer, BlanksBeforeTheEndGiveTheEndAgainAfterPushBack) {
  RecordingOutput output;
  Tokenizer lex("a   ", output, 1);
  EXPECT_EQ(lex.Next().text, "a");
  EXPECT_TRUE(lex.Next().AtEnd());
  lex.Unget();
  EXPECT_TRUE(lex.Next().AtEnd());
  EXPECT_TRUE(output.errors.empty());
}

TEST(Tokenizer, ReportingHelpers) {
  RecordingOutput output;
  Tokenizer lex("x(y) ", output, 1);
  lex.Expect("x");
  lex.Expect("[");
  EXPECT_FALSE(lex.AtEndOfItems());
  EXPECT_EQ(lex.Next().text, "y");  // AtEndOfItems pushed it back
  lex.Expect(")");
  EXPECT_TRUE(lex.AtEndOfItems());
  lex.ReportEndOfFile();
  lex.ReportEndOfFile();  // once per input
  lex.ReportError("thing");
  EXPECT_EQ(output.errors,
            (Strings{"Unexpected (<>[ at Line 1 Row 2", "Unexpected end of file at Line 1 Row 5",
                     "Unexpected thing at Line 1 Row 5"}));
}

// Tokens, comments and blanks of any length are read in one pass, without
// recursion.
TEST(Tokenizer, HugeTokensCommentsAndBlanks) {
  const std::size_t size = 10u << 20;
  EXPECT_EQ(Lex(std::string(size, 'w')), Strings{std::string(size, 'w')});
  EXPECT_EQ(Lex(std::string("/*").append(size, 'c').append("*/p")), Strings{"p"});
  EXPECT_EQ(Lex(std::string("%").append(size, 'c').append("\r\np")), Strings{"p"});
  EXPECT_EQ(Lex(std::string(size, ' ') + "p"), Strings{"p"});
  EXPECT_EQ(Lex(std::string(size, '\n') + "\t"),
            Strings{Numbered("!Unexpected \t at Line ", size + 1) + " Row 1"});
}

}  // namespace
}  // namespace d2s
