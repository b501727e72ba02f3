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
  const struct {
    OutputMode writer;
    const char* expected;
  } dialects[] = {{OutputMode::kSqliteScript, "expected-sqlite.sql"},
                  {OutputMode::kPostgresScript, "expected-postgres.sql"}};
  for (const auto& dialect : dialects) {
    testing::RecordingOutput output;
    // The messages name the rules file as the command line does when run in
    // the folder.
    const fs::path here = fs::current_path();
    fs::current_path(folder);
    Translate(output, "databazy.txt", "dotazy.txt", dialect.writer);
    fs::current_path(here);
    if (fs::exists(expectedErrors)) {
      EXPECT_EQ(Joined(output.errors), ReadFile(expectedErrors)) << dialect.expected;
      EXPECT_TRUE(output.lines.empty()) << dialect.expected;
    } else {
      EXPECT_TRUE(output.errors.empty()) << dialect.expected << ": " << Joined(output.errors);
      EXPECT_EQ(output.Text(), ReadFile(folder / dialect.expected));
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
  Translate(output, "databazy.txt", "dotazy.txt", OutputMode::kRun);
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
  const struct {
    OutputMode mode;
    const char* output;
    const char* messages;
  } modes[] = {
      {OutputMode::kSqliteScript, "expected-sqlite.sql", "expected-sqlite-messages.txt"},
      {OutputMode::kPostgresScript, "expected-postgres.sql", "expected-postgres-messages.txt"},
      {OutputMode::kRun, "expected-run.txt", "expected-run-messages.txt"}};
  for (const auto& mode : modes) {
    testing::RecordingOutput output;
    // The messages name the file as the command line does in the folder.
    const std::string bytes = ReadFile(folder / "program.dl");
    TranslateProgramText(output, bytes, "program.dl", mode.mode);
    const fs::path expected = folder / mode.output;
    const fs::path messages = folder / mode.messages;
    EXPECT_EQ(output.Text(), fs::exists(expected) ? ReadFile(expected) : "") << mode.output;
    EXPECT_EQ(Joined(output.messages), fs::exists(messages) ? ReadFile(messages) : "")
        << mode.messages;
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, ProgramGolden, ::testing::ValuesIn(ProgramFolders()),
                         FolderName);

}  // namespace
}  // namespace d2s
