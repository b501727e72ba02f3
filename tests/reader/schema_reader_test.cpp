#include <gtest/gtest.h>

#include "test_support.h"

namespace d2s {
namespace {

using testing::Crlf;
using testing::RecordingOutput;
using testing::TempDir;

struct Schema {
  explicit Schema(const std::string& text) : parser(output) {
    parser.ReadDatabase(dir.Write("databazy.txt", text));
  }
  // "name: col, col" for each table.
  std::vector<std::string> Tables() const {
    std::vector<std::string> out;
    for (const Ttable& t : parser.tables) {
      std::string s = t.name.str() + ":";
      for (std::size_t i = 0; i < t.columns.size(); ++i) {
        s += (i ? ", " : " ") + t.columns[i].str();
      }
      out.push_back(s);
      EXPECT_EQ(t.done, -1);
      EXPECT_EQ(t.negated, 0);
    }
    return out;
  }
  TempDir dir;
  RecordingOutput output;
  Tparser parser;
};

TEST(SchemaReader, ReadsEntriesInFileOrder) {
  Schema s(Crlf("emp(name, dept, salary)\ndept(id title)\nlog()\nt(a,,b)\nu(a,)\n"));
  EXPECT_EQ(s.Tables(), (std::vector<std::string>{"emp: name, dept, salary", "dept: id, title",
                                                  "log:", "t: a, ,, b", "u: a"}));
  EXPECT_TRUE(s.output.errors.empty());
  EXPECT_FALSE(s.parser.src.IsOpen());
}

TEST(SchemaReader, EntriesMayShareOrSpanLines) {
  Schema s("a(x) b(y\n,\nz) % comment\n/* block */");
  EXPECT_EQ(s.Tables(), (std::vector<std::string>{"a: x", "b: y, z"}));
  EXPECT_TRUE(s.output.errors.empty());
}

TEST(SchemaReader, EmptyOrBlankFilesHoldNoTables) {
  for (const char* text : {"", "   ", "\r\n\r\n", " \n % note"}) {
    Schema s(text);
    EXPECT_TRUE(s.parser.tables.empty()) << text;
    EXPECT_TRUE(s.output.errors.empty()) << text;
  }
}

TEST(SchemaReader, MissingBracketIsReportedAndTheEntryKept) {
  Schema s(Crlf("a()\nb()\nc()\nd()\ne()\nv a b)"));
  EXPECT_EQ(s.output.errors, std::vector<std::string>{"Unexpected a<>( at Line 5 Row 3"});
  EXPECT_EQ(s.Tables().back(), "v: b");
}

TEST(SchemaReader, FirstLineIsLineZero) {
  Schema s("emp[a)");
  EXPECT_EQ(s.output.errors, std::vector<std::string>{"Unexpected [<>( at Line 0 Row 4"});
}

TEST(SchemaReader, DuplicatesAreKeptAndTheLastOneWins) {
  Schema s("emp(a) emp(b)");
  EXPECT_EQ(s.parser.tables.size(), 2u);
  EXPECT_EQ(s.parser.IndexOfTable("emp"), 1);
}

TEST(SchemaReader, LongNamesAreCut) {
  const std::string longName(60, 'n');
  Schema s(longName + "(" + longName + ")");
  EXPECT_EQ(s.parser.tables[0].name.view(), std::string(50, 'n'));
  EXPECT_EQ(s.parser.tables[0].columns[0].view(), std::string(50, 'n'));
}

TEST(SchemaReader, EndOfFileInsideAnEntryKeepsWhatWasRead) {
  Schema s("emp(name, dept");
  EXPECT_EQ(s.Tables(), std::vector<std::string>{"emp: name, dept"});
  EXPECT_EQ(s.output.errors, std::vector<std::string>{"Unexpected end of file at Line 0 Row 14"});

  Schema nameOnly("emp");
  EXPECT_EQ(nameOnly.Tables(), std::vector<std::string>{"emp:"});
  EXPECT_EQ(nameOnly.output.errors,
            (std::vector<std::string>{"Unexpected <>( at Line 0 Row 3",
                                      "Unexpected end of file at Line 0 Row 3"}));
}

TEST(SchemaReader, MissingFileIsAnInputOutputError) {
  TempDir dir;
  RecordingOutput output;
  Tparser parser(output);
  try {
    parser.ReadDatabase(dir.Path("databazy.txt"));
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.text(), "File not found");
    EXPECT_EQ(e.fileName(), dir.Path("databazy.txt"));
  }
  EXPECT_TRUE(parser.tables.empty());
}

// Arbitrary bytes never crash or hang the reader.
TEST(SchemaReader, SurvivesArbitraryBytes) {
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  const std::string alphabet = "emp(a,b) \r\n%/*\t\"`-+5,<=>:\\";
  for (int round = 0; round < 300; ++round) {
    std::string text(next() % 200, ' ');
    for (char& c : text) {
      c = (next() % 4 == 0) ? static_cast<char>(next() % 256) : alphabet[next() % alphabet.size()];
    }
    Schema s(text);
    EXPECT_FALSE(s.parser.src.IsOpen());
  }
  Schema onlyCr(std::string(100000, '\r'));
  EXPECT_FALSE(onlyCr.output.errors.empty());
}

}  // namespace
}  // namespace d2s
