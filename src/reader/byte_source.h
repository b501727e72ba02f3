#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace d2s {

// An input/output error of the byte source: the file it concerns and the
// error text ("File not found", ...).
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

// An input file read as a sequence of single bytes with a current position
// that can be moved back. The whole file is read into memory when it is
// opened, so reading and pushing back a byte cost no system call.
class ByteSource {
 public:
  // Reads the named file (relative to the current directory). Throws IoError.
  void Open(const std::string& fileName);
  // Serves `bytes` as if they were the file `fileName`.
  void OpenBytes(std::string bytes, std::string fileName = "<memory>");
  void Close();
  bool IsOpen() const { return open_; }

  bool AtEnd() const { return position_ >= bytes_.size(); }
  // Reads the byte at the current position. Throws IoError past the end.
  unsigned char ReadByte() {
    if (AtEnd()) ThrowReadBeyondEnd();
    return static_cast<unsigned char>(bytes_[position_++]);
  }
  std::size_t Position() const { return position_; }
  void Seek(std::size_t position) { position_ = position; }

 private:
  [[noreturn]] void ThrowReadBeyondEnd() const;

  std::string bytes_;
  std::string fileName_;
  std::size_t position_ = 0;
  bool open_ = false;
};

// Closes a source on every way out of a reader, exceptions included.
class CloseOnExit {
 public:
  explicit CloseOnExit(ByteSource& source) : source_(source) {}
  ~CloseOnExit() { source_.Close(); }
  CloseOnExit(const CloseOnExit&) = delete;
  CloseOnExit& operator=(const CloseOnExit&) = delete;

 private:
  ByteSource& source_;
};

}  // namespace d2s
