/*
 * Loads a whole file into memory and serves it from there. Open first drops the old content, then
 * reads the file in 64 KiB blocks and passes the bytes to OpenBytes, which alone marks the source
 * open, so a failed Open leaves it closed. Close keeps fileName_, so a later read beyond the end
 * can still name the file.
 */
#include "reader/byte_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace d2s {

namespace {

std::string ErrorText(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "File not found";
    case EACCES:
    case EPERM:
      return "Access denied";
    case EISDIR:
      return "Is a directory";
    default:
      return std::strerror(error);
  }
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

void ByteSource::Open(const std::string& fileName) {
  Close();
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "rb"));
  if (!file) throw IoError(fileName, ErrorText(errno));
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.append(buffer, n);
    // A short count means either the end of the file or an error; ferror tells which.
    if (n < sizeof buffer) {
      if (std::ferror(file.get())) throw IoError(fileName, ErrorText(errno));
      break;
    }
  }
  OpenBytes(std::move(bytes), fileName);
}

void ByteSource::OpenBytes(std::string bytes, std::string fileName) {
  bytes_ = std::move(bytes);
  fileName_ = std::move(fileName);
  position_ = 0;
  open_ = true;
}

void ByteSource::Close() {
  bytes_.clear();
  bytes_.shrink_to_fit();
  position_ = 0;
  open_ = false;
}

void ByteSource::ThrowReadBeyondEnd() const {
  throw IoError(fileName_, "Read beyond end of file");
}

}  // namespace d2s
