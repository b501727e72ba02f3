#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "model/diagnostic.h"

namespace d2s {

// An input/output error: the file it concerns and the error text ("File not
// found", ...). It ends the work of a run.
class IoError : public std::runtime_error {
 public:
  IoError(std::string fileName, std::string text)
      : std::runtime_error(fileName + ": " + text),
        fileName_(std::move(fileName)),
        text_(std::move(text)) {}
  const std::string& fileName() const { return fileName_; }
  const std::string& text() const { return text_; }

 private:
  std::string fileName_;
  std::string text_;
};

// A line of a file of data that cannot be read: the file, the line (from
// 1) and what is wrong. It ends the work before anything is computed.
class DataError : public std::runtime_error {
 public:
  DataError(std::string fileName, std::uint64_t line, std::string text)
      : std::runtime_error(fileName + ":" + std::to_string(line) + ": " + text),
        fileName_(std::move(fileName)),
        line_(line),
        text_(std::move(text)) {}
  const std::string& fileName() const { return fileName_; }
  std::uint64_t line() const { return line_; }
  const std::string& text() const { return text_; }

 private:
  std::string fileName_;
  std::uint64_t line_;
  std::string text_;
};

// The message of an error that ends the work: "file: text", and of a line
// of data "file:line: text".
inline Diagnostic DiagnosticOf(const IoError& error) {
  return LineDiagnostic(error.text(), error.fileName());
}
inline Diagnostic DiagnosticOf(const DataError& error) {
  return LineDiagnostic(error.text(), error.fileName(), static_cast<std::int64_t>(error.line()));
}

}  // namespace d2s
