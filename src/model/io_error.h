#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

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
      : std::runtime_error(fileName + ":" + std::to_string(line) + ": " + text) {}
};

}  // namespace d2s
