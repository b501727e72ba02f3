// One rule's SQL: aliases, conditions, and what the example folders do not
// show.

#include "sqlgen/classic/rule_writer.h"

#include <gtest/gtest.h>

#include <set>

#include "model/text.h"
#include "test_support.h"

namespace d2s {
namespace {

using Strings = std::vector<std::string>;

// The SQL lines of the one rule in `rules` (the lines between the view's
// first line and its ")"), on a schema of emp, dept and proj.
Strings SelectLines(
    const std::string& rules,
    const std::string& schema = "emp(name, dept, salary) dept(dname, boss) proj(pname, lead)") {
  testing::ProgramOf read(schema, rules);
  EXPECT_TRUE(read.output.errors.empty()) << read.output.errors.front();
  const Strings lines = read.Sql();
  if (lines.size() < 7) return lines;
  return {lines.begin() + 1, lines.end() - 6};
}

TEST(AppendAlias, LettersWhileAtMostFiftyBytesThenNumbers) {
  struct Case {
    std::size_t index;
    std::string alias;
  };
  const Case cases[] = {
      {0, "A_a"},
      {25, "A_z"},
      {26, "A_aa"},
      {51, "A_az"},
      {52, "A_aaa"},
      {1246, "A_" + std::string(47, 'a') + "y"},
      {1247, "A_" + std::string(47, 'a') + "z"},
      {1248, "A_1249"},
      {1999, "A_2000"},
      {123456, "A_123457"},
  };
  for (const Case& c : cases) {
    std::string text = "x ";
    AppendAlias(text, c.index);
    EXPECT_EQ(text, "x " + c.alias) << c.index;
  }
}

TEST(RuleWriter, AliasesRunPastTheAlphabet) {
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

// A rule of 2,000 atoms: every atom of the FROM list has an alias of its
// own, and the joins and the NOT EXISTS use the same aliases.
TEST(RuleWriter, TwoThousandAtomsHaveDistinctAliases) {
  constexpr int kAtoms = 2000;
  std::string schema;
  std::string body;
  for (int i = 1; i <= kAtoms + 1; ++i) {
    const std::string table = Numbered("t", i);
    schema += table + "(c" + std::to_string(i) + ") ";
    if (i <= kAtoms) body += table + "(X), ";
  }
  body += "not t" + std::to_string(kAtoms + 1) + "(X)";
  const Strings lines = SelectLines("p(X) :- " + body + ".", schema);
  ASSERT_EQ(lines.size(), 1u);
  const std::string& line = lines[0];

  const std::size_t from = line.find("  FROM  ");
  const std::size_t where = line.find(" WHERE ");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(where, std::string::npos);
  Strings aliases;
  std::size_t at = from + 8;
  while (at < where) {
    // Each item is " <table> <alias>", items separated by " , ".
    std::size_t end = line.find(" , ", at);
    if (end == std::string::npos || end > where) end = where;
    const std::string item = line.substr(at, end - at);
    const std::size_t blank = item.rfind(' ');
    EXPECT_EQ(item.substr(0, blank), " t" + std::to_string(aliases.size() + 1));
    aliases.push_back(item.substr(blank + 1));
    at = end + 3;
  }
  ASSERT_EQ(aliases.size(), static_cast<std::size_t>(kAtoms));
  EXPECT_EQ(std::set<std::string>(aliases.begin(), aliases.end()).size(), aliases.size());
  for (std::size_t i = 0; i < aliases.size(); ++i) {
    std::string expected;
    AppendAlias(expected, i);
    ASSERT_EQ(aliases[i], expected) << i;
    if (i >= 1248) {
      ASSERT_EQ(aliases[i], "A_" + std::to_string(i + 1));
    }
    ASSERT_LE(aliases[i].size(), 50u) << i;
  }
  EXPECT_EQ(aliases[1247], "A_" + std::string(47, 'a') + "z");
  EXPECT_EQ(aliases[1248], "A_1249");
  EXPECT_NE(line.find(" A_a.c1 = A_1249.c1249 "), std::string::npos);
  EXPECT_NE(line.find(" A_a.c1 = A_2000.c2000 "), std::string::npos);
  EXPECT_NE(line.find(" NOT EXISTS( SELECT * FROM t2001 A_2001 WHERE A_a.c1 = A_2001.c2001  )"),
            std::string::npos);
}

TEST(RuleWriter, Conditions) {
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
    EXPECT_EQ(SelectLines(c.rule), Strings{c.line}) << c.rule;
  }
}

}  // namespace
}  // namespace d2s
