// The tokenizer: a byte-level state machine of 40 states (0 to 39), run as a
// loop over the bytes of one token.

#include "reader/tokenizer.h"

#include <array>
#include <string>

namespace d2s {

namespace {

constexpr unsigned char kLF = 10;
constexpr unsigned char kCR = 13;
constexpr unsigned char kNotSign = 172;  // the one-byte token "¬"

// States of the machine. Those without a name spell keywords (1 to 21, 32).
enum State : std::int32_t {
  kBetween = 0,
  kKeyword = 5,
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

bool Is(unsigned char c, unsigned cls) {
  return (kClasses[c] & cls) != 0;
}

// The keyword states: up to two letters (compared in capitals) that lead on.
struct KeywordStep {
  char letter1;
  std::int32_t next1;
  char letter2;
  std::int32_t next2;
};

KeywordStep KeywordStepOf(std::int32_t state) {
  switch (state) {
    case 1:
      return {'O', 2, 0, 0};
    case 2:
      return {'U', 3, 0, 0};
    case 3:
      return {'N', 4, 0, 0};
    case 4:
      return {'T', kKeyword, 0, 0};
    case 6:
      return {'T', 12, 'U', 7};
    case 7:
      return {'B', 8, 0, 0};
    case 8:
      return {'T', 9, 0, 0};
    case 9:
      return {'O', 10, 0, 0};
    case 10:
      return {'T', 11, 0, 0};
    case 11:
      return {'A', kSubtota, 0, 0};
    case kSubtota:
      return {'L', kKeyword, 0, 0};
    case 12:
      return {'D', 13, 0, 0};
    case 13:
      return {'E', 14, 0, 0};
    case 14:
      return {'V', kKeyword, 0, 0};
    case 15:
      return {'A', 16, 'I', 17};
    case 16:
      return {'X', kKeyword, 0, 0};
    case 17:
      return {'N', kKeyword, 0, 0};
    case 18:
      return {'V', 19, 0, 0};
    case 19:
      return {'G', kKeyword, 0, 0};
    case 20:
      return {'O', 21, 0, 0};
    case 21:
      return {'T', kKeyword, 0, 0};
    default:
      return {0, 0, 0, 0};
  }
}

// States in which a line break is dropped and the machine goes on where it was.
bool BreaksLines(std::int32_t state) {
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

char Upper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// What state 0 does with a byte that is neither blank nor line break.
enum class Start { kTake, kSkip, kError };
struct StartMove {
  Start what;
  std::int32_t next;
};

StartMove StartOf(unsigned char c) {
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
  switch (Upper(c)) {
    case 'A':
      return {Start::kTake, 18};
    case 'C':
      return {Start::kTake, 1};
    case 'M':
      return {Start::kTake, 15};
    case 'N':
      return {Start::kTake, 20};
    case 'S':
      return {Start::kTake, 6};
    default:
      break;
  }
  if (Is(c, kDigit)) return {Start::kTake, kInteger};
  if (Is(c, kLetter | kExtraLetter) || c == '_') return {Start::kTake, kWord};
  return {Start::kError, 0};
}

TokenKind KindOfState(std::int32_t state) {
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

}  // namespace

Tokenizer::Tokenizer(std::string_view bytes, TranslatorOutput& output, std::int64_t firstLine)
    : bytes_(bytes), output_(output), line_(firstLine) {}

Token Tokenizer::Current() const {
  // An empty text at the end of the input is the end, whatever made it.
  const TokenKind kind = text_.empty() && AtEndOfBytes() ? TokenKind::kEnd : kind_;
  return Token{kind, text_, tokenLine_, tokenRow_};
}

Token Tokenizer::Next() {
  if (pushedBack_) {
    pushedBack_ = false;
    return Current();
  }
  // At the end nothing is read, and the last token stays the one that a
  // push-back gives again.
  if (AtEndOfBytes()) return Token{TokenKind::kEnd, {}, line_, row_};
  Scan();
  return Current();
}

void Tokenizer::ReportError(std::string_view text) {
  message_ = "Unexpected ";
  message_ += text;
  message_ += " at Line ";
  message_ += std::to_string(line_);
  message_ += " Row ";
  message_ += std::to_string(row_);
  output_.ShowError(message_);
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

void Tokenizer::Scan() {
  std::string& result = text_;
  result.clear();
  std::int32_t state = kBetween;
  tokenLine_ = line_;
  tokenRow_ = row_ + 1;

  // Where the comma of a number stood, for giving it back in state 35.
  std::size_t commaPosition = 0;
  std::int64_t commaLine = 0;
  std::int64_t commaRow = 0;

  // Each case either changes `state` and continues with the next byte, or
  // leaves the loop: `end` pushes the byte back, `error` reports it.
  bool running = true;
  auto end = [&] {
    --position_;
    --row_;
    running = false;
  };
  auto error = [&](unsigned char c) {
    const char byte = static_cast<char>(c);
    ReportError(std::string_view(&byte, 1));
    running = false;
  };
  auto newLine = [&] {
    ++line_;
    row_ = 0;
  };
  auto take = [&](unsigned char c, std::int32_t next) {
    if (result.empty()) {
      tokenLine_ = line_;
      tokenRow_ = row_;
    }
    result.push_back(static_cast<char>(c));
    state = next;
  };

  while (running) {
    if (AtEndOfBytes()) {
      // The end of the file ends every token quietly, and a line comment too;
      // a block comment that is still open is reported.
      if (state == kBlockComment || state == kBlockCommentCR || state == kBlockStar) {
        ReportEndOfFile();
      }
      break;
    }
    const auto c = static_cast<unsigned char>(bytes_[position_++]);
    ++row_;

    if (BreaksLines(state)) {
      if (c == kCR) {
        resumeState_ = state;
        state = kAfterCR;
        continue;
      }
      if (c == kLF) {
        resumeState_ = state;
        newLine();
        continue;
      }
    }
    switch (state) {
      case kBetween: {
        const StartMove move = StartOf(c);
        if (move.what == Start::kError) {
          error(c);
        } else if (move.what == Start::kSkip) {
          state = move.next;
        } else {
          take(c, move.next);
        }
        break;
      }
      case kKeyword:
        if (Is(c, kKeywordEnd)) {
          end();
        } else if (Is(c, kNameChar)) {
          take(c, kWord);
        } else {
          error(c);
        }
        break;
      case kWord:
        if (Is(c, kWordEnd) || c == ':') {
          end();
        } else if (Is(c, kNameChar)) {
          take(c, kWord);
        } else {
          error(c);
        }
        break;
      case kLess:
      case kEqual:
        if (c == (state == kLess ? '=' : '>')) {
          take(c, kOperator);
        } else if (Is(c, kComparisonEnd)) {
          end();
        } else {
          error(c);
        }
        break;
      case kColon:
      case kBackslash:
        if (c == (state == kColon ? '-' : '+')) {
          take(c, kOperator);
        } else {
          error(c);
        }
        break;
      case kOperator:
      case kQuoteClosed:
        end();
        break;
      case kQuoted:
        if (c == '"' || c == '`') {
          take(c, kQuoteClosed);
        } else if (Is(c, kLetter | kDigit) || c == '+' || c == '-' || c == '_') {
          take(c, kQuoted);
        } else {
          error(c);
        }
        break;
      case kSign:
        if (Is(c, kDigit)) {
          take(c, kInteger);
        } else {
          error(c);
        }
        break;
      case kInteger:
        if (Is(c, kDigit)) {
          take(c, kInteger);
        } else if (c == ',') {
          commaPosition = position_ - 1;
          commaLine = line_;
          commaRow = row_ - 1;
          state = kComma;
        } else if (Is(c, kNumberEnd)) {
          end();
        } else {
          error(c);
        }
        break;
      case kComma:
        if (Is(c, kDigit)) {
          result.push_back(',');
          take(c, kFraction);
        } else if (Is(c, kLetter) || c == ' ' || c == '_') {
          // The number ends before its comma, which is the next token; any
          // line break after the comma is read again and counted once.
          position_ = commaPosition;
          line_ = commaLine;
          row_ = commaRow;
          running = false;
        } else {
          error(c);
        }
        break;
      case kFraction:
        if (Is(c, kDigit)) {
          take(c, kFraction);
        } else if (c == ',' || Is(c, kNumberEnd)) {
          end();
        } else {
          error(c);
        }
        break;
      case kAfterCR:
        if (c == kLF) {
          newLine();
          state = resumeState_;
        } else {
          error(c);
        }
        break;
      case kLineComment:
        if (c == kCR) {
          state = kLineCommentCR;
        } else if (c == kLF) {
          newLine();
          state = kBetween;
        }
        break;
      case kLineCommentCR:
        if (c == kLF) {
          newLine();
          state = kBetween;
        } else {
          --position_;
          --row_;
          state = kLineComment;
        }
        break;
      case kSlash:
        if (c == '*') {
          state = kBlockComment;
        } else {
          error(c);
        }
        break;
      case kBlockComment:
      case kBlockCommentCR:
        if (c == '*') {
          state = kBlockStar;
        } else if (c == kCR) {
          state = kBlockCommentCR;
        } else if (c == kLF) {
          newLine();
          state = kBlockComment;
        } else {
          state = kBlockComment;
        }
        break;
      case kBlockStar:
        if (c == '/') {
          state = kBetween;
        } else {
          error(c);
        }
        break;
      default: {
        // States 1 to 21 and 32: the beginning of a keyword.
        const KeywordStep step = KeywordStepOf(state);
        const char upper = Upper(c);
        if (step.letter1 != 0 && upper == step.letter1) {
          take(c, step.next1);
        } else if (step.letter2 != 0 && upper == step.letter2) {
          take(c, step.next2);
        } else if (state != kSubtota && Is(c, kWordEnd)) {
          end();
        } else if (Is(c, kNameChar)) {
          take(c, kWord);
        } else {
          error(c);
        }
        break;
      }
    }
  }
  if (result.empty()) {
    kind_ = TokenKind::kRejected;
  } else {
    kind_ = KindOfState(state == kAfterCR ? resumeState_ : state);
  }
}

}  // namespace d2s
