#include "reader/input_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/io_error.h"
#include "test_support.h"

namespace d2s {
namespace {

using testing::TempDir;

TEST(InputFile, GivesEveryByteUnchanged) {
  TempDir dir;
  std::string bytes("a\r\nb\rc\nd\0e\xAC\xFF", 12);
  bytes += std::string(200000, 'x');  // more than one read
  EXPECT_EQ(ReadInputFile(dir.Write("f.txt", bytes)), bytes);
  EXPECT_EQ(ReadInputFile(dir.Write("empty.txt", "")), "");
}

// The text of an input/output error; "" when there is none.
std::string ErrorOf(const std::string& fileName) {
  try {
    ReadInputFile(fileName);
  } catch (const IoError& e) {
    EXPECT_EQ(e.fileName(), fileName);
    EXPECT_EQ(std::string(e.what()), fileName + ": " + e.text());
    return e.text();
  }
  return "";
}

TEST(InputFile, ErrorsNameTheFile) {
  TempDir dir;
  EXPECT_EQ(ErrorOf(dir.Path("databazy.txt")), "File not found");
  EXPECT_EQ(ErrorOf(dir.Path("no/such/dir/dotazy.txt")), "File not found");
  const std::string file = dir.Write("f.txt", "x");
  EXPECT_EQ(ErrorOf(file + "/below"), "File not found");
  ASSERT_EQ(mkdir(dir.Path("sub").c_str(), 0700), 0);
  EXPECT_EQ(ErrorOf(dir.Path("sub")), "Is a directory");
}

// Reading a FIFO would wait for a writer for ever, and a device like
// /dev/zero never ends: only regular files are read.
TEST(InputFile, OnlyRegularFilesAreRead) {
  TempDir dir;
  const std::string fifo = dir.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ErrorOf(fifo), "Not a regular file");
  EXPECT_EQ(ErrorOf("/dev/zero"), "Not a regular file");
  EXPECT_EQ(ErrorOf("/dev/null"), "Not a regular file");
}

TEST(InputFile, UnreadableFileIsAccessDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  const std::string file = dir.Write("locked.txt", "x");
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  EXPECT_EQ(ErrorOf(file), "Access denied");
}

}  // namespace
}  // namespace d2s
