// Translation details that the example folders do not show.

#include <gtest/gtest.h>

#include "test_support.h"
#include "translator.h"

namespace d2s {
namespace {

// The SQL lines of the one rule in `rules` (the lines between the view's
// first line and its ")"), on a schema of emp, dept and proj.
std::vector<std::string> SelectLines(const std::string& rules) {
  testing::TempDir dir;
  testing::RecordingOutput output;
  Translate(
      output,
      dir.Write("databazy.txt", "emp(name, dept, salary) dept(dname, boss) proj(pname, lead)"),
      dir.Write("dotazy.txt", rules));
  EXPECT_TRUE(output.errors.empty()) << output.errors.front();
  if (output.lines.size() < 7) return output.lines;
  return {output.lines.begin() + 1, output.lines.end() - 6};
}

TEST(Translate, AliasesRunPastTheAlphabet) {
  std::string body;
  for (int i = 1; i <= 53; ++i)
    body += (i > 1 ? ", t" : "t") + std::to_string(i) + "(X)";
  const std::string line = SelectLines("p(X) :- " + body + ".").at(0);
  for (const char* from :
       {" t1 A_a ,", " t26 A_z ,", " t27 A_aa ,", " t52 A_az ,", " t53 A_aaa WHERE"}) {
    EXPECT_NE(line.find(from), std::string::npos) << from;
  }
  // X joins the first atom with each of the 52 others.
  EXPECT_NE(line.find(" A_a. = A_aaa. ;"), std::string::npos);
}

TEST(Translate, Conditions) {
  struct Case {
    const char* rule;
    const char* line;
  };
  const Case cases[] = {
      // Both operands of a comparison are rewritten; X's atom takes it.
      {"p(X) :- emp(X, D, S), dept(Y, B), X < Y.",
       "Select    A_a.name  FROM   emp A_a ,  dept A_b WHERE  A_a.name < A_b.dname ;"},
      // "_" joins nothing; _X does.
      {"p(X) :- emp(X, _, _X), proj(_, _X).",
       "Select    A_a.name  FROM   emp A_a ,  proj A_b WHERE  A_a.salary = A_b.lead ;"},
      // A constant that is an argument stands for its column in a comparison.
      {"p(X) :- emp(X, sales, S), S > sales.",
       "Select    A_a.name  FROM   emp A_a WHERE  A_a.salary > A_a.dept  AND  A_a.dept = sales ;"},
      // A join of two negated atoms is written in the later one's group.
      {"p(X) :- emp(X, D, S), not dept(Y, B), not proj(Y, L).",
       "Select    A_a.name  FROM   emp A_a WHERE  NOT EXISTS( SELECT * FROM dept A_b ) AND  NOT "
       "EXISTS( SELECT * FROM proj A_c WHERE A_b.dname = A_c.pname  );"},
      // A negated comparison, and more arguments than columns.
      {"p(X) :- emp(X, D, S, E), not(S > 5000).",
       "Select    A_a.name  FROM   emp A_a WHERE  NOT( A_a.salary > 5000 );"},
      {"p(E) :- emp(X, D, S, E).", "Select    A_a.  FROM   emp A_a;"},
      // A predicate that no table names.
      {"p(X) :- nowhere(X, Y).", "Select    A_a.  FROM   nowhere A_a;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SelectLines(c.rule), std::vector<std::string>{c.line}) << c.rule;
  }
}

TEST(Translate, RulesOfOneHeadShareAView) {
  testing::TempDir dir;
  testing::RecordingOutput output;
  Translate(output, dir.Write("databazy.txt", "e(a)"),
            dir.Write("dotazy.txt",
                      "p(X) :- e(X). q(X) :- e(X). P(X) :- e(X). p(Y) :- e(Y). "
                      "p(Z) :- e(Z). q(a). r(a)."));
  std::vector<std::string> creates;
  int unions = 0;
  for (const std::string& line : output.lines) {
    if (line.starts_with("CREATE VIEW")) creates.push_back(line);
    if (line == "UNION") ++unions;
  }
  EXPECT_EQ(creates, (std::vector<std::string>{"CREATE VIEW p AS (", "CREATE VIEW q AS (",
                                               "CREATE VIEW P AS ("}));
  EXPECT_EQ(unions, 2);
  EXPECT_EQ(output.lines.size(), 3u * 7 + 5 + 2);
}

TEST(Translate, NoRulesNoLines) {
  for (const char* rules : {"", "boss(ann). boss(bob).", "% only a comment\r\n"}) {
    testing::TempDir dir;
    testing::RecordingOutput output;
    Translate(output, dir.Write("databazy.txt", "e(a)"), dir.Write("dotazy.txt", rules));
    EXPECT_TRUE(output.lines.empty()) << rules;
  }
}

TEST(Translate, LongHeadsAreWrittenAsStored) {
  const std::string head(50, 'h');
  const auto lines = SelectLines(head + "x(X) :- emp(X, D, S).");
  testing::TempDir dir;
  testing::RecordingOutput output;
  Translate(output, dir.Write("databazy.txt", "emp(name)"),
            dir.Write("dotazy.txt", head + "(X) :- emp(X)."));
  EXPECT_EQ(output.lines.at(0), "CREATE VIEW " + head + " AS (");
  EXPECT_EQ(output.lines.at(4), "SELECT * FROM " + head + " ;");
  EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
}  // namespace d2s
