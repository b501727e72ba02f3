#pragma once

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

}  // namespace d2s
