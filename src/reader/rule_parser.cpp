// The rules file: clauses `head.` (facts), `head :- body.` (rules), or a head
// followed by any other token (a rule without body). The body's literals are
// atoms, negated atoms, comparisons, negated comparisons and SUBTOTAL.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "model/program.h"
#include "reader/readers.h"
#include "reader/tokenizer.h"

namespace d2s {

namespace {

using classic::Token;

bool IsOperator(std::string_view token) {
  return !token.empty() &&
         (token[0] == '<' || token[0] == '=' || token[0] == '>' || token[0] == '\\');
}

std::uint32_t Size32(std::size_t size) {
  return static_cast<std::uint32_t>(size);
}

class RuleParser {
 public:
  RuleParser(Program& program, std::string_view bytes, TranslatorOutput& output,
             std::string_view fileName)
      : program_(program), bytes_(bytes), lex_(bytes, output, 1, fileName) {
    program_.lineStarts.clear();
    program_.lineStarts.push_back(0);
    lex_.KeepLineStarts(program_.lineStarts);
  }

  void ParseProgram() {
    while (!lex_.AtEndOfItems()) {
      const ClassicSizes before{program_.args.size(), program_.literals.size(),
                                program_.items.size()};
      ParseClause();
      if (lower_) LowerLastClause(program_, before);
    }
  }
  void LowerEachClause() { lower_ = true; }

 private:
  Arg ArgOf(const Token& token) {
    return Arg{program_.names.Intern(token.text), static_cast<std::uint32_t>(token.at)};
  }

  void ParseClause();
  void ParseHead(Clause& clause);
  void ParseBody();
  void ParseLiteral();
  void ParseArguments(std::uint32_t literal);
  void ReadArgs(Token token, std::string_view close);
  void ParseSubtotal(std::uint32_t literal);
  void ParseAggregates();

  // Gives up the clause at a SUBTOTAL nested deeper than kMaxDepth: reports
  // it and reads on after the clause's ".". The parse functions then return
  // at once until the clause is done.
  void Abandon(const Token& at);

  static constexpr int kMaxDepth = 1000;

  // Notes a number that reads as something else: `digits` (a view of the
  // file's bytes, all digits) with `after` right behind it, or (with
  // `before`) a clause that begins right after digits and a ".".
  void NoteMisreading(const Token& digits, const Token& after);
  void NoteDecimalPoint(const Token& head);
  // Where `text` begins in the file's bytes; npos at their end, and for
  // the text of a token that a line break was dropped from, which is a
  // copy of them that the next such token overwrites.
  std::size_t OffsetInBytes(std::string_view text) const;

  Program& program_;
  std::string_view bytes_;
  Tokenizer lex_;
  int depth_ = 0;
  bool abandoned_ = false;
  bool lower_ = false;
};

void RuleParser::Abandon(const Token& at) {
  lex_.ReportError(at.text);
  abandoned_ = true;
  for (Token token = lex_.Next(); !token.AtEnd() && token.text != "."; token = lex_.Next()) {
  }
}

void RuleParser::ParseClause() {
  // Reading the clause adds no clause before it is done: `clause` stays.
  Clause& clause = program_.clauses.emplace_back();
  ParseHead(clause);
  clause.firstLiteral = Size32(program_.literals.size());
  const Token token = lex_.Next();
  if (token.text == ".") {
    clause.kind = ClauseKind::kFact;
  } else if (token.text == ":-") {
    clause.kind = ClauseKind::kRule;
    ParseBody();
    if (!abandoned_) lex_.Expect(".");
    abandoned_ = false;
  } else {
    clause.kind = ClauseKind::kHeadOnly;
  }
}

namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

void RuleParser::NoteMisreading(const Token& digits, const Token& after) {
  if (after.text.empty() || !IsLetter(after.text[0]) ||
      digits.text.data() + digits.text.size() != after.text.data()) {
    return;
  }
  const std::string text = std::string(digits.text) + std::string(after.text);
  program_.misreadings.push_back(
      {Arg{program_.names.Intern(text), static_cast<std::uint32_t>(digits.at)},
       Misreading::Kind::kNumberAndWord});
}

std::size_t RuleParser::OffsetInBytes(std::string_view text) const {
  const auto address = reinterpret_cast<std::uintptr_t>(text.data());
  const auto first = reinterpret_cast<std::uintptr_t>(bytes_.data());
  if (address < first || address - first >= bytes_.size()) return std::string_view::npos;
  return static_cast<std::size_t>(address - first);
}

void RuleParser::NoteDecimalPoint(const Token& head) {
  const std::size_t at = OffsetInBytes(head.text);
  if (!AllDigits(head.text) || at == std::string_view::npos) return;
  if (at < 2 || bytes_[at - 1] != '.' || bytes_[at - 2] < '0' || bytes_[at - 2] > '9') return;
  std::size_t begin = at - 2;
  while (begin > 0 && bytes_[begin - 1] >= '0' && bytes_[begin - 1] <= '9')
    --begin;
  const std::string_view text = bytes_.substr(begin, at + head.text.size() - begin);
  // The first digit stands on the head's line, as many bytes before it.
  program_.misreadings.push_back(
      {Arg{program_.names.Intern(text), static_cast<std::uint32_t>(head.at - (at - begin))},
       Misreading::Kind::kDecimalPoint});
}

void RuleParser::ParseHead(Clause& clause) {
  const Token head = lex_.Next();
  NoteDecimalPoint(head);
  clause.head = ArgOf(head);
  if (program_.TableOf(clause.head.text) < 0) {
    Table table;
    table.name = clause.head.text;
    table.derived = true;
    program_.AddTable(table);
  }
  clause.firstHeadArg = Size32(program_.args.size());
  if (lex_.Next().text == "(") {
    ReadArgs(lex_.Next(), ")");
    lex_.Unget();
    lex_.Expect(")");
  } else {
    lex_.Unget();
  }
}

void RuleParser::ParseBody() {
  ParseLiteral();
  if (!abandoned_) {
    Token token = lex_.Next();
    while (token.text == "," && !abandoned_) {
      ParseLiteral();
      if (!abandoned_) token = lex_.Next();
    }
    if (!abandoned_) lex_.Unget();
  }
}

void RuleParser::ParseLiteral() {
  const auto index = Size32(program_.literals.size());
  program_.literals.emplace_back().first = Size32(program_.args.size());
  const Token first = lex_.Next();
  const Keyword keyword = first.keyword();
  if (keyword == Keyword::kNot) {
    const Token second = lex_.Next();
    if (second.text == "(") {
      // not(left op right)
      const Arg left = ArgOf(lex_.Next());
      const Arg op = ArgOf(lex_.Next());
      const Token right = lex_.Next();
      if (right.AtEnd()) lex_.ReportEndOfFile();
      Literal& literal = program_.literals[index];
      literal.kind = LiteralKind::kNegatedComparison;
      literal.head = op;
      literal.first = Size32(program_.args.size());
      literal.count = 2;
      program_.args.push_back(left);
      program_.args.push_back(ArgOf(right));
      lex_.Expect(")");
    } else {
      Literal& literal = program_.literals[index];
      literal.kind = LiteralKind::kNegatedAtom;
      literal.head = ArgOf(second);
      lex_.Expect("(");
      ParseArguments(index);
    }
  } else if (keyword == Keyword::kSubtotal && depth_ >= kMaxDepth) {
    Abandon(first);
  } else if (keyword == Keyword::kSubtotal) {
    Literal& literal = program_.literals[index];
    literal.kind = LiteralKind::kSubtotal;
    literal.head = ArgOf(first);
    ParseSubtotal(index);
  } else {
    const Arg predicate = ArgOf(first);
    const Token second = lex_.Next();
    if (IsOperator(second.text)) {
      Literal& literal = program_.literals[index];
      literal.kind = LiteralKind::kComparison;
      literal.head = ArgOf(second);
      literal.first = Size32(program_.args.size());
      literal.count = 2;
      program_.args.push_back(predicate);
      program_.args.push_back(ArgOf(lex_.Next()));
    } else {
      lex_.Unget();
      Literal& literal = program_.literals[index];
      literal.kind = LiteralKind::kAtom;
      literal.head = predicate;
      lex_.Expect("(");
      ParseArguments(index);
    }
  }
  program_.literals[index].end = Size32(program_.literals.size());
}

void RuleParser::ParseArguments(std::uint32_t literal) {
  const auto first = Size32(program_.args.size());
  ReadArgs(lex_.Next(), ")");
  program_.literals[literal].first = first;
  program_.literals[literal].count = Size32(program_.args.size() - first);
}

// Keeps `token` and the tokens after it as arguments up to `close`, which is
// read but not kept. A "," right after an argument separates; any other ","
// is an argument. The end of the input ends the list too, reported.
void RuleParser::ReadArgs(Token token, std::string_view close) {
  while (token.text != close) {
    if (token.AtEnd()) {
      lex_.ReportEndOfFile();
      return;
    }
    program_.args.push_back(ArgOf(token));
    const Token previous = token;
    // The text of a copy is gone with the next token.
    const bool digits =
        OffsetInBytes(previous.text) != std::string_view::npos && AllDigits(previous.text);
    token = lex_.Next();
    if (digits) NoteMisreading(previous, token);
    if (token.text == ",") token = lex_.Next();
  }
}

// SUBTOTAL(literal, [group, names] [FUNC(Source, Target)] ...)
void RuleParser::ParseSubtotal(std::uint32_t literal) {
  lex_.Expect("(");
  ++depth_;
  ParseLiteral();
  --depth_;
  const auto first = Size32(program_.items.size());
  program_.literals[literal].first = first;
  if (abandoned_) return;
  lex_.Expect(",");
  ParseAggregates();
  program_.literals[literal].count = Size32(program_.items.size() - first);
  lex_.Expect(")");
}

void RuleParser::ParseAggregates() {
  Token next = lex_.Next();
  lex_.Unget();
  while (next.text != ")") {
    if (next.AtEnd()) {
      lex_.ReportEndOfFile();
      break;
    }
    lex_.Expect("[");
    SubtotalItem item;
    item.first = Size32(program_.args.size());
    Token token = lex_.Next();
    const std::optional<Aggregate> aggregate = AggregateOf(token.keyword());
    item.group = !aggregate.has_value();
    if (item.group) {
      ReadArgs(token, "]");
      lex_.Unget();
    } else {
      item.aggregate = *aggregate;
      lex_.Expect("(");
      const Arg source = ArgOf(lex_.Next());
      lex_.Expect(",");
      const Arg target = ArgOf(lex_.Next());
      program_.args.push_back(source);
      program_.args.push_back(target);
      lex_.Expect(")");
    }
    item.count = Size32(program_.args.size() - item.first);
    program_.items.push_back(item);
    lex_.Expect("]");
    next = lex_.Next();
    if (next.text == ",") next = lex_.Next();
    lex_.Unget();
  }
}

}  // namespace

void ReadQueries(Program& program, std::string_view bytes, TranslatorOutput& output,
                 std::string_view fileName) {
  RuleParser parser(program, bytes, output, fileName);
  parser.ParseProgram();
}

void ReadLoweredQueries(Program& program, std::string_view bytes, TranslatorOutput& output,
                        std::string_view fileName) {
  RuleParser parser(program, bytes, output, fileName);
  parser.LowerEachClause();
  parser.ParseProgram();
}

}  // namespace d2s
