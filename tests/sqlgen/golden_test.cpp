// Every folder of examples/ through the translator, compared byte for byte
// with its expected output and messages.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_support.h"
#include "translator.h"

namespace d2s {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<fs::path> ExampleFolders() {
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(D2S_EXAMPLES_DIR)) {
    if (fs::exists(entry.path() / "expected.txt")) folders.push_back(entry.path());
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

class Golden : public ::testing::TestWithParam<fs::path> {};

TEST_P(Golden, OutputAndMessagesMatch) {
  const fs::path folder = GetParam();
  testing::RecordingOutput output;
  Translate(output, (folder / "databazy.txt").string(), (folder / "dotazy.txt").string());
  EXPECT_EQ(output.Text(), ReadFile(folder / "expected.txt"));
  std::string errors;
  for (const std::string& e : output.errors)
    errors += e + "\n";
  const fs::path expectedErrors = folder / "expected-errors.txt";
  EXPECT_EQ(errors, fs::exists(expectedErrors) ? ReadFile(expectedErrors) : "");
}

INSTANTIATE_TEST_SUITE_P(Examples, Golden, ::testing::ValuesIn(ExampleFolders()),
                         [](const auto& info) {
                           std::string name = info.param.filename().string();
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST(Golden, ThereAreExamples) {
  EXPECT_GE(ExampleFolders().size(), 5u);
}

}  // namespace
}  // namespace d2s
