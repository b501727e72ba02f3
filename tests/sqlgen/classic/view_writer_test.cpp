// The views of a whole program: one per head, the rules of a head together,
// facts left out, names written whole, and a program that writing leaves as
// it was.

#include "sqlgen/classic/view_writer.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace d2s {
namespace {

using testing::ProgramOf;
using Strings = std::vector<std::string>;

TEST(ViewWriter, RulesOfOneHeadShareAView) {
  ProgramOf read("e(a)",
                 "p(X) :- e(X). q(X) :- e(X). P(X) :- e(X). p(Y) :- e(Y). "
                 "p(Z) :- e(Z). q(a). r(a).");
  const Strings lines = read.Sql();
  Strings creates;
  int unions = 0;
  for (const std::string& line : lines) {
    if (line.starts_with("CREATE VIEW")) creates.push_back(line);
    if (line == "UNION") ++unions;
  }
  EXPECT_EQ(creates, (Strings{"CREATE VIEW p AS (", "CREATE VIEW q AS (", "CREATE VIEW P AS ("}));
  EXPECT_EQ(unions, 2);
  EXPECT_EQ(lines.size(), 3u * 7 + 5 + 2);
}

TEST(ViewWriter, NoRulesNoLines) {
  for (const char* rules : {"", "boss(ann). boss(bob).", "% only a comment\r\n"}) {
    ProgramOf read("e(a)", rules);
    EXPECT_TRUE(read.Sql().empty()) << rules;
  }
}

// The writer only reads the program: writing it again, after writing it
// once, gives the same lines, for rules of every form.
TEST(ViewWriter, WritingTwiceGivesTheSameLines) {
  ProgramOf read("emp(name, dept, salary) dept(dname, boss)",
                 "bossof(N, B) :- emp(N, D, S), dept(D, B).\r\n"
                 "rich(N) :- emp(N, sales, S), S > 5000, not dept(N, B).\r\n"
                 "rich(N) :- bossof(N, B), not(B = N).\r\n"
                 "total(D, T) :- SUBTOTAL(emp(N, D, S), [D], [sum(S, T)]).\r\n"
                 "anyrich :- emp(N, D, S), S > 5000.\r\n"
                 "boss(ann).\r\n");
  ASSERT_TRUE(read.output.errors.empty());
  const Strings first = read.Sql();
  const std::string text = [&] {
    std::string all;
    for (const std::string& line : first)
      all += line + "\n";
    return all;
  }();
  // The fixture reaches every form of the output.
  for (const char* part : {" = sales ", " > 5000 ", "NOT EXISTS(", " NOT(", " GROUP BY ", "SUM(",
                           "SELECT EXISTS(", "UNION", " = A_b.dname "}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(read.Sql(), first);
  EXPECT_EQ(read.Sql(), first);
}

// Names longer than 50 bytes stay whole: they name tables, columns, heads,
// constants and variables of their own.
TEST(ViewWriter, LongNamesAreKeptWhole) {
  const std::string stem(59, 't');
  const std::string column(60, 'c');
  ProgramOf read(stem + "a(" + column + "1, a2) " + stem + "b(" + column + "2)",
                 "p(X, Y) :- " + stem + "a(X, Y).\r\n" + "q(X) :- " + stem + "b(X).\r\n");
  ASSERT_TRUE(read.output.errors.empty());
  const Program& program = read.program;
  ASSERT_EQ(program.TableOf(stem + "a"), 0);
  ASSERT_EQ(program.TableOf(stem + "b"), 1);
  EXPECT_EQ(program.ColumnsOf(program.tables[0]).size(), 2u);
  EXPECT_EQ(program.ColumnsOf(program.tables[1]).size(), 1u);
  const Strings lines = read.Sql();
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[1], "Select    A_a." + column + "1 ,  A_a.a2  FROM   " + stem + "a A_a;");
  EXPECT_EQ(lines[9], "Select    A_a." + column + "2  FROM   " + stem + "b A_a;");
}

TEST(ViewWriter, LongHeadsAndConstantsAreWrittenWhole) {
  const std::string head(60, 'h');
  const std::string number(60, '7');
  const std::string quoted = "\"" + std::string(70, 'q') + "\"";
  ProgramOf read("emp(name, dept, salary)", head + "(X) :- emp(X, " + number + ", " + quoted +
                                                ").\r\n" + head + "x(X) :- " + head + "(X).");
  ASSERT_TRUE(read.output.errors.empty());
  const Strings lines = read.Sql();
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[0], "CREATE VIEW " + head + " AS (");
  EXPECT_EQ(lines[1], "Select    A_a.name  FROM   emp A_a WHERE  A_a.dept = " + number +
                          "  AND  A_a.salary = " + quoted + " ;");
  EXPECT_EQ(lines[4], "SELECT * FROM " + head + " ;");
  // The head of 61 bytes is a predicate of its own, over the first one.
  EXPECT_EQ(lines[8], "CREATE VIEW " + head + "x AS (");
  EXPECT_EQ(lines[9], "Select    A_a.name  FROM   " + head + " A_a;");
}

// Two variables that differ only after 50 bytes are two terms: they join
// nothing, and each is selected from its own place.
TEST(ViewWriter, LongVariablesAreTwoTerms) {
  const std::string stem = "V" + std::string(59, 'v');
  ProgramOf read(
      "emp(name, dept, salary) dept(dname, boss)",
      "p(" + stem + "1, " + stem + "2) :- emp(" + stem + "1, D, S), dept(" + stem + "2, B).");
  ASSERT_TRUE(read.output.errors.empty());
  EXPECT_EQ(read.Sql().at(1), "Select    A_a.name ,  A_b.dname  FROM   emp A_a ,  dept A_b;");
}

}  // namespace
}  // namespace d2s
