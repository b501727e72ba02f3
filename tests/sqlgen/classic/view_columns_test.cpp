// The column names of the view output: a table of the schema keeps its own,
// a derived predicate takes those of its first rule with a body.

#include "sqlgen/classic/view_columns.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace d2s {
namespace {

using Strings = std::vector<std::string>;

struct Named {
  explicit Named(const std::string& rules)
      : read("emp(name, dept, salary) boss(name)", rules), columns(read.program) {}

  // Every table: "name(columns)", then " new" while its columns are unnamed.
  Strings Tables() const {
    Strings out;
    for (std::size_t t = 0; t < read.program.tables.size(); ++t) {
      std::string s = std::string(read.Text(read.program.tables[t].name)) + "(";
      for (std::uint32_t c = 0; c < columns.Count(t); ++c) {
        if (c) s += ',';
        s += columns.Name(t, c);
      }
      out.push_back(s + ")" + (columns.Named(t) ? "" : " new"));
    }
    return out;
  }

  testing::ProgramOf read;
  ViewColumns columns;
};

TEST(ViewColumns, FirstRuleOfAHeadNamesItsColumns) {
  Named p(
      "rich(N) :- emp(N, D, S), S > 1000.\r\n"
      "big :- emp(X, D, S), S > 1000.\r\n"
      "p(X, X, 5, Z) :- emp(X, D, S).\r\n"
      "rich(D) :- emp(N, D, S).\r\n"
      "emp(N) :- boss(N).\r\n");
  EXPECT_EQ(p.Tables(),
            (Strings{"emp(name,dept,salary)", "boss(name)", "rich(name)", "big()", "p(name,,)"}));
}

TEST(ViewColumns, ColumnsGoToTheHeadsOwnTable) {
  // A fact of a new predicate before the first rule of another.
  Named factThenRule("p(a).\r\nq(X) :- emp(X, D, S).\r\np(Y) :- emp(N, Y, S).\r\n");
  EXPECT_EQ(factThenRule.Tables(),
            (Strings{"emp(name,dept,salary)", "boss(name)", "p(dept)", "q(name)"}));
  // A fact after a rule does not take that rule's columns.
  Named ruleThenFact("p(X) :- emp(X, D, S).\r\nr(a).\r\np(Y) :- emp(N, Y, S).\r\n");
  EXPECT_EQ(ruleThenFact.Tables(),
            (Strings{"emp(name,dept,salary)", "boss(name)", "p(name)", "r() new"}));
  Named factThenItsRule("p(a).\r\np(Y) :- emp(N, Y, S).\r\n");
  EXPECT_EQ(factThenItsRule.Tables(), (Strings{"emp(name,dept,salary)", "boss(name)", "p(dept)"}));
  // A head-only clause names nothing.
  Named headOnlyFirst("p(X) x \r\np(Y) :- emp(N, Y, S).\r\n");
  EXPECT_EQ(headOnlyFirst.Tables().back(), "p(dept)");
  // A head argument bound to the predicate itself sees the columns named
  // before it in the same head.
  Named selfReference("r(A, B, C) :- emp(A, D, S), r(B, C).\r\n");
  EXPECT_EQ(selfReference.Tables().back(), "r(name,name,name)");
}

TEST(ViewColumns, SubtotalNamesColumnsAfterItsFunctions) {
  for (const char* items : {"[D], [sum(Sal, S)]", "[D] [Sum(Sal, S)]", "[D][SUM(Sal,S)],"}) {
    Named p(std::string("total(D, S) :- SUBTOTAL(emp(N, D, Sal), ") + items + ").");
    EXPECT_EQ(p.Tables().back(), "total(dept,SUM(salary))") << items;
    EXPECT_TRUE(p.read.output.errors.empty()) << items;
  }
  Named every(
      "t(A, B, C, D, E, F) :- SUBTOTAL(emp(N, X, S), [sum(S, A)], [min(S, B)], [Max(S, C)], "
      "[avg(S, D)], [stdev(S, E)], [count(N, F)]).");
  EXPECT_EQ(every.Tables().back(),
            "t(SUM(salary),MIN(salary),MAX(salary),AVG(salary),STDEV(salary),COUNT(name))");
  // A source found nowhere gives the function of nothing.
  Named loose("t(D, M) :- SUBTOTAL(emp(N, D, S), [D], [sum(S, T)], [max(Q, M)]), boss(T).");
  EXPECT_EQ(loose.Tables().back(), "t(dept,MAX())");
}

}  // namespace
}  // namespace d2s
