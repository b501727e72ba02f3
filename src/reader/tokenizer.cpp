// The tokenizer: a byte-level state machine of 40 states (0 to 39), run as a
// loop over the bytes of one token.

#include "reader/tokenizer.h"

#include <array>
#include <string>

#include "model/text.h"
#include "model/word_table.h"

namespace d2s {

namespace {

using classic::Token;
using classic::TokenKind;

constexpr unsigned char kLF = 10;
constexpr unsigned char kCR = 13;
constexpr unsigned char kNotSign = 172;  // the one-byte token "¬"

// States of the machine. The states named after letters spell the
// beginnings of the words that end differently from other words (COUNT,
// SUBTOTAL, STDEV, MAX, MIN, AVG, NOT, in any letter case); kKeyword is one
// of them spelt out.
enum State : std::int32_t {
  kBetween = 0,
  kC = 1,
  kCo = 2,
  kCou = 3,
  kCoun = 4,
  kKeyword = 5,
  kS = 6,
  kSu = 7,
  kSub = 8,
  kSubt = 9,
  kSubto = 10,
  kSubtot = 11,
  kSt = 12,
  kStd = 13,
  kStde = 14,
  kM = 15,
  kMa = 16,
  kMi = 17,
  kA = 18,
  kAv = 19,
  kN = 20,
  kNo = 21,
  kLess = 22,
  kEqual = 23,
  kWord = 24,
  kQuoted = 25,
  kQuoteClosed = 26,
  kLineComment = 27,
  kSlash = 28,
  kBlockComment = 29,
  kBlockStar = 30,
  kOperator = 31,
  kSubtota = 32,
  kSign = 33,
  kInteger = 34,
  kComma = 35,
  kFraction = 36,
  kAfterCR = 37,
  kColon = 38,
  kBackslash = 39,
  kLastState = 39,
  // Inner steps of the two comment states: the byte after a CR.
  kLineCommentCR = 40,
  kBlockCommentCR = 41,
};

enum Class : unsigned {
  kLetter = 1u << 0,
  kExtraLetter = 1u << 1,
  kDigit = 1u << 2,
  kNameChar = 1u << 3,  // letters, extra letters, digits, "_", "+", "-"
  kWordEnd = 1u << 4,
  kKeywordEnd = 1u << 5,
  kNumberEnd = 1u << 6,      // ends an integer or fraction: blank . < = > letters _ ) ]
  kComparisonEnd = 1u << 7,  // ends "<" or "=": blank + - digits letters _
};

constexpr std::array<unsigned, 256> MakeClasses() {
  std::array<unsigned, 256> classes{};
  for (int c = 'A'; c <= 'Z'; ++c)
    classes[c] |= kLetter;
  for (int c = 'a'; c <= 'z'; ++c)
    classes[c] |= kLetter;
  for (int c : {138, 141, 154, 157, 188, 190, 192, 193, 197, 200, 201, 205, 207, 210, 211,
                218, 221, 224, 225, 228, 229, 232, 233, 237, 239, 242, 243, 244, 250, 253}) {
    classes[c] |= kExtraLetter;
  }
  for (int c = '0'; c <= '9'; ++c)
    classes[c] |= kDigit;
  for (int c = 0; c < 256; ++c) {
    if (classes[c] & (kLetter | kExtraLetter | kDigit)) classes[c] |= kNameChar;
    if (classes[c] & (kLetter | kDigit)) classes[c] |= kComparisonEnd;
    if (classes[c] & kLetter) classes[c] |= kNumberEnd;
  }
  for (int c : {'_', '+', '-'})
    classes[c] |= kNameChar;
  for (int c : {' ', '(', ')', ',', '.', '<', '=', '>', '[', '\\', ']'})
    classes[c] |= kWordEnd;
  for (int c : {' ', '%', '(', '/'})
    classes[c] |= kKeywordEnd;
  for (int c : {' ', '.', '<', '=', '>', '_', ')', ']'})
    classes[c] |= kNumberEnd;
  for (int c : {' ', '+', '-', '_'})
    classes[c] |= kComparisonEnd;
  return classes;
}

constexpr std::array<unsigned, 256> kClasses = MakeClasses();

constexpr bool Is(unsigned char c, unsigned cls) {
  return (kClasses[c] & cls) != 0;
}

// The keyword states: up to two letters (compared in capitals) that lead on.
struct KeywordStep {
  char letter1;
  std::int32_t next1;
  char letter2;
  std::int32_t next2;
};

constexpr KeywordStep KeywordStepOf(std::int32_t state) {
  switch (state) {
    case kC:
      return {'O', kCo, 0, 0};
    case kCo:
      return {'U', kCou, 0, 0};
    case kCou:
      return {'N', kCoun, 0, 0};
    case kCoun:
      return {'T', kKeyword, 0, 0};
    case kS:
      return {'T', kSt, 'U', kSu};
    case kSu:
      return {'B', kSub, 0, 0};
    case kSub:
      return {'T', kSubt, 0, 0};
    case kSubt:
      return {'O', kSubto, 0, 0};
    case kSubto:
      return {'T', kSubtot, 0, 0};
    case kSubtot:
      return {'A', kSubtota, 0, 0};
    case kSubtota:
      return {'L', kKeyword, 0, 0};
    case kSt:
      return {'D', kStd, 0, 0};
    case kStd:
      return {'E', kStde, 0, 0};
    case kStde:
      return {'V', kKeyword, 0, 0};
    case kM:
      return {'A', kMa, 'I', kMi};
    case kMa:
      return {'X', kKeyword, 0, 0};
    case kMi:
      return {'N', kKeyword, 0, 0};
    case kA:
      return {'V', kAv, 0, 0};
    case kAv:
      return {'G', kKeyword, 0, 0};
    case kN:
      return {'O', kNo, 0, 0};
    case kNo:
      return {'T', kKeyword, 0, 0};
    default:
      return {0, 0, 0, 0};
  }
}

// States in which a line break is dropped and the machine goes on where it was.
constexpr bool BreaksLines(std::int32_t state) {
  switch (state) {
    case kQuoteClosed:
    case kLineComment:
    case kSlash:
    case kBlockComment:
    case kBlockStar:
    case kOperator:
    case kAfterCR:
    case kLineCommentCR:
    case kBlockCommentCR:
      return false;
    default:
      return true;
  }
}

// What state 0 does with a byte that is neither blank nor line break.
enum class Start { kTake, kSkip, kError };
struct StartMove {
  Start what;
  std::int32_t next;
};

constexpr StartMove StartOf(unsigned char c) {
  switch (c) {
    case ' ':
      return {Start::kSkip, kBetween};
    case '"':
    case '`':
      return {Start::kTake, kQuoted};
    case '%':
      return {Start::kSkip, kLineComment};
    case '(':
    case ')':
    case ',':
    case '.':
    case '>':
    case '[':
    case ']':
    case kNotSign:
      return {Start::kTake, kOperator};
    case '+':
    case '-':
      return {Start::kTake, kSign};
    case '/':
      return {Start::kSkip, kSlash};
    case ':':
      return {Start::kTake, kColon};
    case '<':
      return {Start::kTake, kLess};
    case '=':
      return {Start::kTake, kEqual};
    case '\\':
      return {Start::kTake, kBackslash};
    default:
      break;
  }
  switch (AsciiUpper(static_cast<char>(c))) {
    case 'A':
      return {Start::kTake, kA};
    case 'C':
      return {Start::kTake, kC};
    case 'M':
      return {Start::kTake, kM};
    case 'N':
      return {Start::kTake, kN};
    case 'S':
      return {Start::kTake, kS};
    default:
      break;
  }
  if (Is(c, kDigit)) return {Start::kTake, kInteger};
  if (Is(c, kLetter | kExtraLetter) || c == '_') return {Start::kTake, kWord};
  return {Start::kError, 0};
}

constexpr TokenKind KindOfState(std::int32_t state) {
  switch (state) {
    case kInteger:
    case kSign:
    case kComma:
      return TokenKind::kInteger;
    case kFraction:
      return TokenKind::kDecimal;
    case kQuoted:
    case kQuoteClosed:
      return TokenKind::kQuoted;
    case kLess:
    case kEqual:
    case kOperator:
    case kColon:
    case kBackslash:
      return TokenKind::kSymbol;
    default:
      return TokenKind::kWord;
  }
}

// What the machine does with one byte in one state.
enum Op : std::uint8_t {
  kOpTake,       // the byte belongs to the token; go to `next`
  kOpSkip,       // the byte is dropped; go to `next`
  kOpEnd,        // the byte ends the token and is read again next time
  kOpError,      // the byte is reported and ends the token
  kOpBreakCR,    // a CR inside a state that drops line breaks
  kOpBreakLF,    // a lone LF there: a new line, the state goes on
  kOpNewLine,    // an LF that ends a line; go to `next`
  kOpResume,     // the LF of a CR LF: a new line, back to the state before
  kOpComma,      // the comma after an integer: wait for a digit
  kOpFraction,   // a digit after that comma: the comma and the digit belong
  kOpGiveBack,   // no digit after that comma: the number ends before it
  kOpReadAgain,  // a CR not followed by LF in a line comment
};

struct Action {
  Op op;
  std::uint8_t next;
};

constexpr Action StepOf(std::int32_t state, unsigned char c) {
  auto to = [](Op op, std::int32_t next) { return Action{op, static_cast<std::uint8_t>(next)}; };
  if (BreaksLines(state)) {
    if (c == kCR) return to(kOpBreakCR, kAfterCR);
    if (c == kLF) return to(kOpBreakLF, state);
  }
  const Action end = to(kOpEnd, state);
  const Action error = to(kOpError, state);
  switch (state) {
    case kBetween: {
      const StartMove move = StartOf(c);
      if (move.what == Start::kError) return error;
      return to(move.what == Start::kSkip ? kOpSkip : kOpTake, move.next);
    }
    case kKeyword:
      if (Is(c, kKeywordEnd)) return end;
      if (Is(c, kNameChar)) return to(kOpTake, kWord);
      return error;
    case kWord:
      if (Is(c, kWordEnd) || c == ':') return end;
      if (Is(c, kNameChar)) return to(kOpTake, kWord);
      return error;
    case kLess:
    case kEqual:
      if (c == (state == kLess ? '=' : '>')) return to(kOpTake, kOperator);
      if (Is(c, kComparisonEnd)) return end;
      return error;
    case kColon:
    case kBackslash:
      if (c == (state == kColon ? '-' : '+')) return to(kOpTake, kOperator);
      return error;
    case kOperator:
    case kQuoteClosed:
      return end;
    case kQuoted:
      if (c == '"' || c == '`') return to(kOpTake, kQuoteClosed);
      if (Is(c, kLetter | kDigit) || c == '+' || c == '-' || c == '_') return to(kOpTake, kQuoted);
      return error;
    case kSign:
      if (Is(c, kDigit)) return to(kOpTake, kInteger);
      return error;
    case kInteger:
      if (Is(c, kDigit)) return to(kOpTake, kInteger);
      if (c == ',') return to(kOpComma, kComma);
      if (Is(c, kNumberEnd)) return end;
      return error;
    case kComma:
      if (Is(c, kDigit)) return to(kOpFraction, kFraction);
      if (Is(c, kLetter) || c == ' ' || c == '_') return to(kOpGiveBack, kComma);
      return error;
    case kFraction:
      if (Is(c, kDigit)) return to(kOpTake, kFraction);
      if (c == ',' || Is(c, kNumberEnd)) return end;
      return error;
    case kAfterCR:
      if (c == kLF) return to(kOpResume, kAfterCR);
      return error;
    case kLineComment:
      if (c == kCR) return to(kOpSkip, kLineCommentCR);
      if (c == kLF) return to(kOpNewLine, kBetween);
      return to(kOpSkip, kLineComment);
    case kLineCommentCR:
      if (c == kLF) return to(kOpNewLine, kBetween);
      return to(kOpReadAgain, kLineComment);
    case kSlash:
      if (c == '*') return to(kOpSkip, kBlockComment);
      return error;
    case kBlockComment:
    case kBlockCommentCR:
      if (c == '*') return to(kOpSkip, kBlockStar);
      if (c == kCR) return to(kOpSkip, kBlockCommentCR);
      if (c == kLF) return to(kOpNewLine, kBlockComment);
      return to(kOpSkip, kBlockComment);
    case kBlockStar:
      if (c == '/') return to(kOpSkip, kBetween);
      return error;
    default: {
      // The beginning of a keyword, kC to kNo and kSubtota.
      const KeywordStep step = KeywordStepOf(state);
      const char upper = AsciiUpper(static_cast<char>(c));
      if (step.letter1 != 0 && upper == step.letter1) return to(kOpTake, step.next1);
      if (step.letter2 != 0 && upper == step.letter2) return to(kOpTake, step.next2);
      if (state != kSubtota && Is(c, kWordEnd)) return end;
      if (Is(c, kNameChar)) return to(kOpTake, kWord);
      return error;
    }
  }
}

constexpr int kStateCount = kBlockCommentCR + 1;
using ActionTable = std::array<std::array<Action, 256>, kStateCount>;

constexpr ActionTable MakeActions() {
  ActionTable table{};
  for (int state = 0; state < kStateCount; ++state) {
    for (int c = 0; c < 256; ++c)
      table[state][c] = StepOf(state, static_cast<unsigned char>(c));
  }
  return table;
}

// Made when the program starts: too many steps for some compilers to make at
// compile time.
const ActionTable kActions = MakeActions();

// The bytes that start the machine's operator state, which ends at the next
// byte whatever it is.
constexpr std::array<bool, 256> MakeOneByteTokens() {
  std::array<bool, 256> one{};
  for (int c = 0; c < 256; ++c) {
    const StartMove move = StartOf(static_cast<unsigned char>(c));
    one[c] = move.what == Start::kTake && move.next == kOperator;
  }
  return one;
}

constexpr std::array<bool, 256> kOneByteToken = MakeOneByteTokens();

// A keyword and its word in capitals (the rules file writes it in any
// letter case; kNot is also the symbols "\+" and "¬"), or the aggregate
// function that it names, whose word is its AggregateName.
struct KeywordRow {
  Keyword keyword;
  std::string_view word;
  std::optional<Aggregate> aggregate;
};

constexpr std::array<KeywordRow, 9> kKeywords = {{
    {Keyword::kNone, "", std::nullopt},
    {Keyword::kNot, "NOT", std::nullopt},
    {Keyword::kSubtotal, "SUBTOTAL", std::nullopt},
    {Keyword::kSum, "", Aggregate::kSum},
    {Keyword::kMin, "", Aggregate::kMin},
    {Keyword::kMax, "", Aggregate::kMax},
    {Keyword::kAvg, "", Aggregate::kMean},
    {Keyword::kStdev, "", Aggregate::kStdev},
    {Keyword::kCount, "", Aggregate::kCount},
}};
static_assert(CoversInOrder(kKeywords, &KeywordRow::keyword, Keyword::kLast));

// Moves `position` over the bytes that `op` keeps in `state`, as in the
// middle of a word or a run of blanks, and gives their number.
std::int64_t SkipRun(const char* bytes, std::size_t size, std::size_t& position, std::int32_t state,
                     Op op) {
  const std::array<Action, 256>& actions = kActions[static_cast<std::size_t>(state)];
  const std::size_t from = position;
  while (position < size) {
    const Action next = actions[static_cast<unsigned char>(bytes[position])];
    if (next.op != op || next.next != state) break;
    ++position;
  }
  return static_cast<std::int64_t>(position - from);
}

}  // namespace

Keyword KeywordOf(std::string_view text) {
  if (text == "\\+" || (text.size() == 1 && static_cast<unsigned char>(text[0]) == kNotSign)) {
    return Keyword::kNot;
  }
  for (const KeywordRow& row : kKeywords) {
    const std::string_view word = row.aggregate ? AggregateName(*row.aggregate) : row.word;
    if (!word.empty() && EqualsIgnoringCase(text, word)) return row.keyword;
  }
  return Keyword::kNone;
}

std::optional<Aggregate> AggregateOf(Keyword keyword) {
  return kKeywords[static_cast<std::size_t>(keyword)].aggregate;
}

Tokenizer::Tokenizer(std::string_view bytes, TranslatorOutput& output, std::int64_t firstLine,
                     std::string_view fileName)
    : bytes_(bytes),
      output_(output),
      line_(firstLine),
      tokenLine_(firstLine),
      firstLine_(firstLine),
      fileName_(fileName) {}

Token Tokenizer::Current() const {
  // An empty text at the end of the input is the end, whatever made it.
  const TokenKind kind = text_.empty() && AtEndOfBytes() ? TokenKind::kEnd : kind_;
  return Token{kind, text_, tokenLine_, tokenRow_, tokenAt_};
}

Token Tokenizer::Next() {
  if (pushedBack_) {
    pushedBack_ = false;
    return Current();
  }
  // At the end nothing is read, and the last token stays the one that a
  // push-back gives again.
  if (AtEndOfBytes()) {
    return Token{TokenKind::kEnd, {}, line_, row_, lineStart_ + static_cast<std::size_t>(row_)};
  }
  Scan();
  return Current();
}

void Tokenizer::ReportError(std::string_view text) {
  Diagnostic diagnostic;
  diagnostic.form = DiagnosticForm::kLineRow;
  diagnostic.encoding = Encoding::kWindows1250;
  diagnostic.file = fileName_;
  diagnostic.placed = true;
  diagnostic.line = line_;
  diagnostic.column = row_;
  diagnostic.firstLine = firstLine_;
  diagnostic.message = "Unexpected ";
  diagnostic.message += text;
  output_.Show(diagnostic);
}

void Tokenizer::ReportEndOfFile() {
  if (endOfFileReported_) return;
  endOfFileReported_ = true;
  ReportError("end of file");
}

bool Tokenizer::AtEndOfItems() {
  if (Next().AtEnd()) return true;
  Unget();
  return false;
}

void Tokenizer::Expect(std::string_view text) {
  const Token token = Next();
  if (token.text != text) {
    std::string found(token.text);
    found += "<>";
    found += text;
    ReportError(found);
  }
}

// The token is the bytes from its first to its last byte taken, less any
// line break dropped between them.
void Tokenizer::Scan() {
  const char* const bytes = bytes_.data();
  const std::size_t size = bytes_.size();
  std::size_t position = position_;
  std::int64_t row = row_;
  std::int32_t state = kBetween;

  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t first = kNone;  // the first byte taken
  std::size_t last = 0;       // after the last byte taken
  bool lineBreakInside = false;
  // Where the comma of a number stood, for giving it back.
  std::size_t commaPosition = 0;
  std::int64_t commaLine = 0;
  std::size_t commaLineStart = 0;
  std::int64_t commaRow = 0;

  // Blanks and line breaks before the token, and the tokens of one byte that
  // end where they begin, go without the machine: it would do the same.
  while (position < size) {
    const char b = bytes[position];
    if (b == ' ') {
      ++position;
      ++row;
    } else if (b == '\n') {
      ++position;
      NewLine(position);
      row = 0;
    } else if (b == '\r' && position + 1 < size && bytes[position + 1] == '\n') {
      position += 2;
      NewLine(position);
      row = 0;
    } else {
      break;
    }
  }
  if (position < size && kOneByteToken[static_cast<unsigned char>(bytes[position])]) {
    tokenLine_ = line_;
    tokenRow_ = row + 1;
    tokenAt_ = lineStart_ + static_cast<std::size_t>(row + 1);
    text_ = std::string_view(bytes + position, 1);
    kind_ = TokenKind::kSymbol;
    position_ = position + 1;
    row_ = row + 1;
    return;
  }

  bool running = true;
  while (running) {
    if (position >= size) {
      // The end of the file ends every token quietly, and a line comment too;
      // a block comment that is still open is reported.
      if (state == kBlockComment || state == kBlockCommentCR || state == kBlockStar) {
        position_ = position;
        row_ = row;
        ReportEndOfFile();
      }
      break;
    }
    const auto c = static_cast<unsigned char>(bytes[position++]);
    ++row;
    const Action action = kActions[static_cast<std::size_t>(state)][c];
    switch (action.op) {
      case kOpTake:
        if (first == kNone) {
          first = position - 1;
          tokenLine_ = line_;
          tokenRow_ = row;
          tokenAt_ = lineStart_ + static_cast<std::size_t>(row);
        }
        state = action.next;
        row += SkipRun(bytes, size, position, state, kOpTake);
        last = position;
        break;
      case kOpSkip:
        state = action.next;
        row += SkipRun(bytes, size, position, state, kOpSkip);
        break;
      case kOpEnd:
        --position;
        --row;
        running = false;
        break;
      case kOpError: {
        position_ = position;
        row_ = row;
        const char byte = static_cast<char>(c);
        ReportError(std::string_view(&byte, 1));
        running = false;
        break;
      }
      case kOpBreakCR:
        resumeState_ = state;
        state = kAfterCR;
        lineBreakInside = lineBreakInside || first != kNone;
        break;
      case kOpBreakLF:
        resumeState_ = state;
        NewLine(position);
        row = 0;
        lineBreakInside = lineBreakInside || first != kNone;
        break;
      case kOpNewLine:
        NewLine(position);
        row = 0;
        state = action.next;
        break;
      case kOpResume:
        NewLine(position);
        row = 0;
        state = resumeState_;
        break;
      case kOpComma:
        commaPosition = position - 1;
        commaLine = line_;
        commaLineStart = lineStart_;
        commaRow = row - 1;
        state = kComma;
        break;
      case kOpFraction:
        last = position;
        state = kFraction;
        break;
      case kOpGiveBack:
        // The number ends before its comma, which is the next token; any
        // line break after the comma is read again and counted once.
        position = commaPosition;
        if (lineStarts_ != nullptr) {
          lineStarts_->resize(lineStarts_->size() - static_cast<std::size_t>(line_ - commaLine));
        }
        line_ = commaLine;
        lineStart_ = commaLineStart;
        row = commaRow;
        running = false;
        break;
      case kOpReadAgain:
        --position;
        --row;
        state = kLineComment;
        break;
    }
  }
  position_ = position;
  row_ = row;

  if (first == kNone) {
    text_ = {};
    kind_ = TokenKind::kRejected;
    return;
  }
  kind_ = KindOfState(state == kAfterCR ? resumeState_ : state);
  const std::string_view taken(bytes + first, last - first);
  if (!lineBreakInside) {
    text_ = taken;
    return;
  }
  joined_.clear();
  for (const char b : taken) {
    if (b != '\r' && b != '\n') joined_.push_back(b);
  }
  text_ = joined_;
}

}  // namespace d2s
