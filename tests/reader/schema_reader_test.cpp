/*
 * Checks which tables and columns come out of schema text, and which messages a malformed entry
 * gives. Each test builds a Schema, whose constructor hands the text to ProgramOf, and then looks
 * at the result. Tables() turns the table list into strings that can be compared whole, while
 * errors() gives the messages recorded during that same read. Positions in the messages count
 * lines from 0 and rows from 1.
 */
#include <gtest/gtest.h>

#include "test_support.h"

namespace d2s {
namespace {

using testing::Crlf;
using testing::ProgramOf;
using Strings = std::vector<std::string>;

struct Schema {
  explicit Schema(const std::string& text) : read(text) {}

  // "name: col, col" for each table.
  Strings Tables() const {
    Strings out;
    for (const Table& t : read.program.tables) {
      std::string s = std::string(read.Text(t.name)) + ":";
      bool first = true;
      for (const NameId column : read.program.ColumnsOf(t)) {
        s += (first ? " " : ", ") + std::string(read.Text(column));
        first = false;
      }
      out.push_back(s);
      // Each test that calls Tables() also checks here that the tables it lists are not marked
      // derived.
      EXPECT_FALSE(t.derived);
    }
    return out;
  }
  const Strings& errors() const { return read.output.errors; }

  ProgramOf read;
};

TEST(SchemaReader, ReadsEntriesInFileOrder) {
  // A comma after a column only separates, so the second comma of t(a,,b) becomes a column named
  // "," and the comma before the bracket in u(a,) adds nothing.
  Schema s(Crlf("emp(name, dept, salary)\ndept(id title)\nlog()\nt(a,,b)\nu(a,)\n"));
  EXPECT_EQ(s.Tables(),
            (Strings{"emp: name, dept, salary", "dept: id, title", "log:", "t: a, ,, b", "u: a"}));
  EXPECT_TRUE(s.errors().empty());
  EXPECT_TRUE(s.read.program.clauses.empty());
}

TEST(SchemaReader, EntriesMayShareOrSpanLines) {
  Schema s("a(x) b(y\n,\nz) % comment\n/* block */");
  EXPECT_EQ(s.Tables(), (Strings{"a: x", "b: y, z"}));
  EXPECT_TRUE(s.errors().empty());
}

TEST(SchemaReader, EmptyOrBlankFilesHoldNoTables) {
  for (const char* text : {"", "   ", "\r\n\r\n", " \n % note"}) {
    Schema s(text);
    EXPECT_TRUE(s.read.program.tables.empty()) << text;
    EXPECT_TRUE(s.errors().empty()) << text;
  }
}

TEST(SchemaReader, MissingBracketIsReportedAndTheEntryKept) {
  Schema s(Crlf("a()\nb()\nc()\nd()\ne()\nv a b)"));
  EXPECT_EQ(s.errors(), Strings{"Unexpected a<>( at Line 5 Row 3"});
  EXPECT_EQ(s.Tables().back(), "v: b");
}

TEST(SchemaReader, FirstLineIsLineZero) {
  Schema s("emp[a)");
  EXPECT_EQ(s.errors(), Strings{"Unexpected [<>( at Line 0 Row 4"});
}

TEST(SchemaReader, DuplicatesAreKeptAndTheLastOneWins) {
  Schema s("emp(a) emp(b c) x(d)");
  EXPECT_EQ(s.read.program.tables.size(), 3u);
  EXPECT_EQ(s.read.program.TableOf("emp"), 1);
  // Both emp entries share one name id, so the id taken from table 0 finds the columns of table 1,
  // where index 1 is c.
  const NameId emp = s.read.program.tables[0].name;
  EXPECT_EQ(s.read.Text(s.read.program.ColumnName(emp, 1)), "c");
}

TEST(SchemaReader, LongNamesAreKeptWhole) {
  const std::string name(60, 'n');
  const std::string column(70, 'c');
  Schema s(name + "(" + column + ", " + column + "d)");
  EXPECT_EQ(s.Tables(), Strings{name + ": " + column + ", " + column + "d"});
  EXPECT_EQ(s.read.program.TableOf(name), 0);
  EXPECT_EQ(s.read.program.TableOf(name.substr(0, 50)), -1);
}

TEST(SchemaReader, EndOfFileInsideAnEntryKeepsWhatWasRead) {
  Schema s("emp(name, dept");
  EXPECT_EQ(s.Tables(), Strings{"emp: name, dept"});
  EXPECT_EQ(s.errors(), Strings{"Unexpected end of file at Line 0 Row 14"});

  Schema nameOnly("emp");
  EXPECT_EQ(nameOnly.Tables(), Strings{"emp:"});
  EXPECT_EQ(nameOnly.errors(),
            (Strings{"Unexpected <>( at Line 0 Row 3", "Unexpected end of file at Line 0 Row 3"}));
}

// Arbitrary bytes never crash or hang the reader, and every message is one
// of its own.
TEST(SchemaReader, SurvivesArbitraryBytes) {
  // The fixed seed and unsigned arithmetic, which wraps around, give the same texts on every run,
  // so a failure can be repeated.
  std::uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  const std::string alphabet = "emp(a,b) \r\n%/*\t\"`-+5,<=>:\\";
  for (int round = 0; round < 300; ++round) {
    std::string text(next() % 200, ' ');
    for (char& c : text) {
      c = (next() % 4 == 0) ? static_cast<char>(next() % 256) : alphabet[next() % alphabet.size()];
    }
    Schema s(text);
    for (const std::string& error : s.errors())
      EXPECT_TRUE(error.starts_with("Unexpected ")) << error;
    EXPECT_LE(s.read.program.tables.size(), text.size());
  }
  Schema onlyCr(std::string(100000, '\r'));
  EXPECT_FALSE(onlyCr.errors().empty());
}

}  // namespace
}  // namespace d2s
