#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/encoding.h"

namespace d2s {

struct Program;

enum class Severity : std::uint8_t { kError, kWarning };

// How a diagnostic is shown (RenderDiagnostic).
enum class DiagnosticForm : std::uint8_t {
  // One line, "file:line:column: message" with the parts of the place that
  // it has: "file:line: message", "file: message", or the message alone.
  kOneLine,
  // One line of the classic pair's readers, "message at Line L Row R".
  kLineRow,
  // The layout of compilers for a place of a program file:
  //
  //   prog.dl:7:8: error: expected '.' after the rule
  //       big(X) :- out(X, V) V > 2.
  //                           ^
  //   note: did you mean 'out'?
  //
  // The line is shown as it is written, its control characters but tabs as
  // blanks, and the caret stands under the place's character; the file's
  // name, the message and the note show their control bytes as \xNN.
  // Without a place, "file: error: message" alone, as they are.
  kSource,
};

// A message of the translator about its input, as values: how bad, where,
// what, and the form it is shown in.
struct Diagnostic {
  Severity severity = Severity::kError;
  DiagnosticForm form = DiagnosticForm::kOneLine;
  Encoding encoding = Encoding::kUtf8;  // of its texts
  std::string file;                     // empty: none
  // The place, as the message counts it: the line, counted from
  // `firstLine` (the schema file's lines count from 0), and the column
  // (characters from 1; 0: none); with `placed` false, none.
  bool placed = false;
  std::int64_t line = 0;
  std::int64_t column = 0;
  std::int64_t firstLine = 1;
  // The place's byte in the file; -1: not known.
  std::int64_t offset = -1;
  std::string message;
  std::string note;  // empty: none
  // kSource: the line that holds the place, as the file holds it, and the
  // place's byte in it.
  std::string sourceLine;
  std::size_t caret = 0;

  // The line counted from 1.
  std::int64_t LineFromOne() const { return line - firstLine + 1; }
};

// The diagnostic as its form shows it; lines separated by line breaks, the
// last without one.
std::string RenderDiagnostic(const Diagnostic& diagnostic);

// A diagnostic of the place `offset` of a program file, in the form
// kSource.
Diagnostic SourceDiagnostic(const Program& program, std::uint32_t offset, Severity severity,
                            std::string message, std::string note = {});

// A diagnostic of the one-line form: `message`, about `file` when it is
// not empty, at `line` (from 1) when it is above 0 and `column` when that is.
Diagnostic LineDiagnostic(std::string message, std::string file = {}, std::int64_t line = 0,
                          std::int64_t column = 0, Severity severity = Severity::kError);

// "prog.dl:7:8" for a place of a program file.
std::string PlaceText(const Program& program, std::uint32_t offset);

}  // namespace d2s
