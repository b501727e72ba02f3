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

std::vector<fs::path> ProgramFolders() {
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(D2S_EXAMPLES_DIR)) {
    if (fs::exists(entry.path() / "program.dl")) folders.push_back(entry.path());
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

std::string FolderName(const ::testing::TestParamInfo<fs::path>& info) {
  return testing::TestName(info.param.filename().string());
}

class Golden : public ::testing::TestWithParam<fs::path> {};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  return text;
}

TEST_P(Golden, OutputAndMessagesMatch) {
  const fs::path folder = GetParam();
  testing::RecordingOutput output;
  Translate(output, (folder / "databazy.txt").string(), (folder / "dotazy.txt").string());
  EXPECT_EQ(output.Text(), ReadFile(folder / "expected.txt"));
  const fs::path expectedErrors = folder / "expected-errors.txt";
  EXPECT_EQ(Joined(output.errors), fs::exists(expectedErrors) ? ReadFile(expectedErrors) : "");
}

// A dialect's script, or the messages that stop it (the same for both
// dialects), with no script at all.
TEST_P(Golden, ScriptsOrTheirMessagesMatch) {
  const fs::path folder = GetParam();
  const fs::path expectedErrors = folder / "expected-dialect-errors.txt";
  for (const Dialect dialect : kDialects) {
    const std::string expected = "expected-" + std::string(TraitsOf(dialect).name) + ".sql";
    testing::RecordingOutput output;
    // The messages name the rules file as the command line does when run in
    // the folder.
    const fs::path here = fs::current_path();
    fs::current_path(folder);
    Translate(output, "databazy.txt", "dotazy.txt", OutputMode::Script(dialect));
    fs::current_path(here);
    if (fs::exists(expectedErrors)) {
      EXPECT_EQ(Joined(output.errors), ReadFile(expectedErrors)) << expected;
      EXPECT_TRUE(output.lines.empty()) << expected;
    } else {
      EXPECT_TRUE(output.errors.empty()) << expected << ": " << Joined(output.errors);
      EXPECT_EQ(output.Text(), ReadFile(folder / expected));
    }
  }
}

// The answers of a run, where the folder has them, or the messages that
// stop it.
TEST_P(Golden, RunAnswersOrTheirMessagesMatch) {
  const fs::path folder = GetParam();
  const fs::path expectedAnswers = folder / "expected-run.txt";
  const fs::path expectedErrors = folder / "expected-run-errors.txt";
  if (!fs::exists(expectedAnswers) && !fs::exists(expectedErrors)) GTEST_SKIP();
  testing::RecordingOutput output;
  const fs::path here = fs::current_path();
  fs::current_path(folder);
  Translate(output, "databazy.txt", "dotazy.txt", OutputMode::Run());
  fs::current_path(here);
  if (fs::exists(expectedErrors)) {
    EXPECT_EQ(Joined(output.errors), ReadFile(expectedErrors));
    EXPECT_TRUE(output.lines.empty());
  } else {
    EXPECT_TRUE(output.errors.empty()) << Joined(output.errors);
    EXPECT_EQ(output.Text(), ReadFile(expectedAnswers));
    // What nothing fills, or an empty answer, is told.
    const fs::path warnings = folder / "expected-run-warnings.txt";
    EXPECT_EQ(Joined(output.messages), fs::exists(warnings) ? ReadFile(warnings) : "");
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, Golden, ::testing::ValuesIn(ExampleFolders()), FolderName);

TEST(Golden, ThereAreExamples) {
  EXPECT_GE(ExampleFolders().size(), 5u);
  EXPECT_GE(ProgramFolders().size(), 5u);
}

// Every folder with a program file: its script for each engine and its
// answers, or the messages that keep them from being made (a warning comes
// with them), each in a file of its own.
class ProgramGolden : public ::testing::TestWithParam<fs::path> {};

TEST_P(ProgramGolden, ScriptsAnswersAndMessagesMatch) {
  const fs::path folder = GetParam();
  // A script of each dialect (expected-sqlite.sql, ...) and a run
  // (expected-run.txt), each with its messages (expected-sqlite-messages.txt).
  for (const OutputMode mode : kOutputModes) {
    std::string name;
    switch (mode.kind) {
      case OutputMode::Kind::kViews:
        continue;
      case OutputMode::Kind::kScript:
        name = std::string(TraitsOf(mode.dialect).name);
        break;
      case OutputMode::Kind::kRun:
        name = "run";
        break;
    }
    const std::string written =
        "expected-" + name + (mode.kind == OutputMode::Kind::kRun ? ".txt" : ".sql");
    const std::string said = "expected-" + name + "-messages.txt";
    testing::RecordingOutput output;
    // The messages name the file as the command line does in the folder.
    const std::string bytes = ReadFile(folder / "program.dl");
    TranslateProgramText(output, bytes, "program.dl", mode);
    const fs::path expected = folder / written;
    const fs::path messages = folder / said;
    EXPECT_EQ(output.Text(), fs::exists(expected) ? ReadFile(expected) : "") << written;
    EXPECT_EQ(Joined(output.messages), fs::exists(messages) ? ReadFile(messages) : "") << said;
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, ProgramGolden, ::testing::ValuesIn(ProgramFolders()),
                         FolderName);

}  // namespace
}  // namespace d2s
