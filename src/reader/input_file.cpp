#include "reader/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "model/io_error.h"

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

// Closes a file descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Appends what `fd` gives until its end.
void ReadAll(int fd, const std::string& label, std::string& bytes) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw IoError(label, ErrorText(errno));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string ReadInputFile(const std::string& fileName) {
  // Opened without waiting, so that a FIFO without a writer is found out
  // rather than waited for; only a regular file is read.
  const Descriptor file(open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) throw IoError(fileName, ErrorText(errno));
  struct stat status {};
  if (fstat(file.get(), &status) != 0) throw IoError(fileName, ErrorText(errno));
  if (S_ISDIR(status.st_mode)) throw IoError(fileName, ErrorText(EISDIR));
  if (!S_ISREG(status.st_mode)) throw IoError(fileName, "Not a regular file");
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(status.st_size));
  ReadAll(file.get(), fileName, bytes);
  return bytes;
}

std::string ReadStandardInput() {
  std::string bytes;
  ReadAll(STDIN_FILENO, "standard input", bytes);
  return bytes;
}

}  // namespace d2s
