#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/output.h"
#include "model/pod_vector.h"
#include "model/program.h"

namespace d2s {

// The words and symbols with a meaning of their own in a rules file: words
// in any letter case, and the negation symbols "\+" and "¬" (kNot).
enum class Keyword : std::uint8_t {
  kNone,
  kNot,
  kSubtotal,
  kSum,
  kMin,
  kMax,
  kAvg,
  kStdev,
  kCount,
  kLast = kCount,  // a new keyword goes before this line, and into kKeywords
};

// The keyword that a word or symbol spells, or kNone.
Keyword KeywordOf(std::string_view text);
// The aggregate function that a keyword names, if any.
std::optional<Aggregate> AggregateOf(Keyword keyword);

// The tokens of the classic pair, the schema file and the rules file.
namespace classic {

enum class TokenKind : std::uint8_t {
  kWord,      // a name or keyword
  kInteger,   // digits, with an optional sign
  kDecimal,   // digits "," digits
  kQuoted,    // "text" or `text`
  kSymbol,    // ( ) , . [ ] < <= = => > :- \+ and the like
  kRejected,  // nothing: the byte that would have begun a token was reported
  kEnd,       // the end of the input
};

// One token: its kind, its text (valid until the next token is read) and the
// line and row of its first byte; `at` is the offset of that line's first
// byte plus the row.
struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string_view text;
  std::int64_t line = 0;
  std::int64_t row = 0;
  std::size_t at = 0;

  bool AtEnd() const { return kind == TokenKind::kEnd; }
  // The keyword that the token spells, found when asked: most tokens are
  // never asked.
  Keyword keyword() const {
    return kind == TokenKind::kWord || kind == TokenKind::kSymbol ? KeywordOf(text)
                                                                  : Keyword::kNone;
  }
  bool operator==(std::string_view other) const { return text == other; }
};

}  // namespace classic

// The byte-level tokenizer of both input files: a state machine that turns
// bytes into tokens, one per request, with one token of push-back. Bad bytes
// are reported through `output` as "Unexpected <byte> at Line <l> Row <r>".
//
// A line break (CR LF, or a lone LF) adds 1 to the line and sets the row to
// 0; it is dropped wherever it stands, also inside a token. Every byte read
// adds 1 to the row; a byte pushed back takes it off again.
class Tokenizer {
 public:
  // `bytes` must outlive the tokenizer. Lines count from `firstLine`; the
  // messages name the file `fileName`.
  Tokenizer(std::string_view bytes, TranslatorOutput& output, std::int64_t firstLine,
            std::string_view fileName = {});

  // The next token; once the input has ended, a token of kind kEnd each time.
  classic::Token Next();
  // The next request gives the last token that was read from the input again.
  void Unget() { pushedBack_ = true; }

  // Reports "Unexpected <text> at Line <line> Row <row>" at the current place.
  void ReportError(std::string_view text);
  // Reports "end of file" at the current place, once per input.
  void ReportEndOfFile();
  // Reads the token after an input's last item: true, and nothing pushed
  // back, when nothing but blanks, line breaks and comments is left.
  bool AtEndOfItems();
  // Reads a token and reports it with "<>" and `text` when it is not `text`.
  void Expect(std::string_view text);

  std::int64_t line() const { return line_; }
  std::int64_t row() const { return row_; }

  // From now on the offset where each new line begins is appended to
  // `lineStarts`, which must outlive the tokenizer.
  void KeepLineStarts(PodVector<std::uint32_t>& lineStarts) { lineStarts_ = &lineStarts; }

 private:
  bool AtEndOfBytes() const { return position_ >= bytes_.size(); }
  classic::Token Current() const;
  void Scan();
  // A line break ends before `position`.
  void NewLine(std::size_t position) {
    ++line_;
    lineStart_ = position;
    if (lineStarts_ != nullptr) lineStarts_->push_back(static_cast<std::uint32_t>(position));
  }

  std::string_view bytes_;
  std::size_t position_ = 0;
  TranslatorOutput& output_;
  std::int64_t line_;
  std::int64_t row_ = 0;
  std::size_t lineStart_ = 0;  // the offset of the first byte of line_
  PodVector<std::uint32_t>* lineStarts_ = nullptr;
  std::int32_t resumeState_ = 0;
  bool pushedBack_ = false;
  bool endOfFileReported_ = false;
  // The last token read from the input: a view of the input, or of
  // `joined_` when line breaks inside it were dropped.
  std::string_view text_;
  std::string joined_;
  classic::TokenKind kind_ = classic::TokenKind::kRejected;
  std::int64_t tokenLine_;
  std::int64_t tokenRow_ = 0;
  std::size_t tokenAt_ = 0;
  std::int64_t firstLine_;
  std::string_view fileName_;
};

}  // namespace d2s
