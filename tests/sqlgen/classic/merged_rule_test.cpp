// The merged view of a rule: one atom per predicate, one term per distinct
// text with the place that binds it, and the comparisons.

#include "sqlgen/classic/merged_rule.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace d2s {
namespace {

using Strings = std::vector<std::string>;

const char* const kSchema = "emp(name, dept, salary) boss(name)";

// Reads `schema` and `rules`; each question merges one clause.
struct Merged {
  explicit Merged(const std::string& rules, const std::string& schema = kSchema)
      : read(schema, rules) {}

  const MergedRule& Rule(std::size_t clause) {
    rule.Merge(read.program, read.program.clauses.at(clause));
    return rule;
  }

  // "name(columns)", with "~" before a negated atom.
  Strings Atoms(std::size_t clause = 0) { return DescribeAtoms(Rule(clause)); }
  // "name@table.column" then H (in the head), C (constant), G (group by),
  // and the function of an aggregate result.
  Strings Terms(std::size_t clause = 0) { return DescribeTerms(Rule(clause)); }
  // "left op right", and " negated".
  Strings Comparisons(std::size_t clause = 0) {
    Strings out;
    for (const MergedComparison& c : Rule(clause).comparisons) {
      out.push_back(Text(c.left) + " " + Text(c.op) + " " + Text(c.right) +
                    (c.negated ? " negated" : ""));
    }
    return out;
  }

  Strings DescribeAtoms(const MergedRule& merged) const {
    Strings out;
    for (const MergedAtom& a : merged.atoms) {
      std::string s = a.negated ? "~" : "";
      s += Text(a.name);
      s += '(';
      bool first = true;
      for (const NameId column : merged.ColumnsOf(a)) {
        if (!first) s += ',';
        s += Text(column);
        first = false;
      }
      out.push_back(s + ")");
    }
    return out;
  }
  Strings DescribeTerms(const MergedRule& merged) const {
    Strings out;
    for (const MergedTerm& t : merged.terms) {
      std::string s = Text(t.name) + "@" + Text(t.table) + "." + std::to_string(t.column);
      if (t.inHead) s += " H";
      if (t.isConst) s += " C";
      if (t.groupBy) s += " G";
      if (t.isAggregate) {
        s += ' ';
        s += AggregateName(t.function);
      }
      out.push_back(s);
    }
    return out;
  }

  std::string Text(NameId id) const { return std::string(read.Text(id)); }

  testing::ProgramOf read;
  MergedRule rule;
};

TEST(MergedRule, NegationComparisonAndBinding) {
  Merged p("q(N) :- emp(N, D, S), not boss(N), S > 1000, not(D = sales).");
  EXPECT_EQ(p.Atoms(), (Strings{"emp(N,D,S)", "~boss(N)"}));
  // N stays bound where it can be selected: to emp, not to the negated boss.
  EXPECT_EQ(p.Terms(), (Strings{"N@emp.0 H", "D@emp.1", "S@emp.2"}));
  EXPECT_EQ(p.Comparisons(), (Strings{"S > 1000", "D = sales negated"}));
  EXPECT_TRUE(p.read.output.errors.empty());
}

TEST(MergedRule, NegatedLiteralBindsOnlyWhatNoPlainAtomBinds) {
  Merged p("u(E, B) :- not boss(E, B), emp(E, D, S), not emp2(E, B2), not boss(B).");
  EXPECT_EQ(p.Terms(), (Strings{"E@emp.0 H", "B@boss.0 H", "D@emp.1", "S@emp.2", "B2@emp2.1"}));
}

TEST(MergedRule, APredicateTwiceIsOneAtom) {
  Merged p("q(X) :- emp(X, D, S), emp(Y, D, T).");
  EXPECT_EQ(p.Atoms(), (Strings{"emp(X,D,S,Y,D,T)"}));
  EXPECT_EQ(p.Terms(), (Strings{"X@emp.0 H", "D@emp.1", "S@emp.2", "Y@emp.0", "T@emp.2"}));

  // The last literal of a predicate says whether its atom is negated.
  Merged negatedLater("q(X) :- emp(X, D, S), \\+ emp(X, sales, S).");
  EXPECT_EQ(negatedLater.Atoms(), (Strings{"~emp(X,D,S,X,sales,S)"}));
  EXPECT_EQ(negatedLater.Terms()[2], "S@emp.2");
  EXPECT_EQ(negatedLater.Terms()[3], "sales@emp.1 C");

  Merged plainLater("q(X) :- not emp(X, D, S), emp(X, D, S).");
  EXPECT_EQ(plainLater.Atoms(), (Strings{"emp(X,D,S,X,D,S)"}));
}

TEST(MergedRule, LastOccurrenceBinds) {
  Merged p("q(X) :- emp(A, X, S), boss(X), S > X.");
  EXPECT_EQ(p.Terms()[0], "X@boss.0 H");
}

TEST(MergedRule, ConstantsAndVariablesByFirstByte) {
  Merged p(
      "q(X) :- emp(tom, 42, \"q\"), boss(`b\"), e(Tom, _X, -5, \xC8"
      "a).");
  EXPECT_EQ(p.Terms(), (Strings{"X@.0 H", "tom@emp.0 C", "42@emp.1 C", "\"q\"@emp.2 C",
                                "`b\"@boss.0 C", "Tom@e.0", "_X@e.1", "-5@e.2",
                                "\xC8"
                                "a@e.3"}));
}

TEST(MergedRule, OddArgumentLists) {
  Merged p("q(X) :- a(x y), b(x,), c(x,,y), d().");
  EXPECT_EQ(p.Atoms(), (Strings{"a(x,y)", "b(x)", "c(x,,,y)", "d()"}));
  EXPECT_EQ(p.Terms()[3], ",@c.1");

  Merged noList("q(X) :- emp(X, D, S), boss, emp(X, D, S).");
  EXPECT_EQ(noList.Atoms(), (Strings{"emp(X,D,S)", "boss(emp,(,X,D,S)"}));
}

TEST(MergedRule, HeadArgumentsThatNoAtomBinds) {
  Merged p(
      "rich(N) :- emp(N, D, S), S > 1000.\r\n"
      "p(X, X, 5, Z) :- emp(X, D, S).\r\n"
      "h(X) q.");
  EXPECT_EQ(p.Terms(1), (Strings{"X@emp.0 H", "5@.0 H", "Z@.0 H", "D@emp.1", "S@emp.2"}));
  // A head followed by another token: a rule without body.
  EXPECT_EQ(p.Terms(2), (Strings{"X@.0 H"}));
  EXPECT_TRUE(p.Atoms(2).empty());
}

TEST(MergedRule, ClauseAfterAMissingFullStop) {
  Merged p("p(X) :- emp(X, D, S)\r\nr(Y) :- emp(N, Y, S).\r\n");
  ASSERT_EQ(p.read.program.clauses.size(), 3u);
  EXPECT_EQ(p.Atoms(2), (Strings{"emp(N,Y,S)"}));
}

TEST(MergedRule, SubtotalGroupAndAggregate) {
  for (const char* items : {"[D], [sum(Sal, S)]", "[D] [Sum(Sal, S)]", "[D][SUM(Sal,S)],"}) {
    Merged p(std::string("total(D, S) :- SUBTOTAL(emp(N, D, Sal), ") + items + ").");
    EXPECT_EQ(p.Terms(), (Strings{"D@emp.1 H G", "S@emp.2 H SUM", "N@emp.0", "Sal@emp.2"}))
        << items;
    EXPECT_EQ(p.Atoms(), (Strings{"emp(N,D,Sal)"})) << items;
  }
}

TEST(MergedRule, SubtotalOtherWordsMakeGroupByItems) {
  Merged p("t(D) :- SUBTOTAL(emp(N, D, S), [AVERAGE(S, A)], [D, N]).");
  EXPECT_EQ(p.Terms(), (Strings{"D@emp.1 H G", "N@emp.0 G", "S@emp.2 G", "AVERAGE@.0 G", "(@.0 G",
                                "A@.0 G", ")@.0 G"}));
}

TEST(MergedRule, SubtotalTwoFunctionsInOneItem) {
  Merged p("t(A, B) :- SUBTOTAL(emp(N, D, S), [MAX(S, A), MIN(S, B)]).");
  EXPECT_EQ(p.Terms(), (Strings{"A@emp.2 H MAX", "B@.0 H G", "N@emp.0", "D@emp.1", "S@emp.2 G",
                                "(@.0 G", ")@.0 G"}));
}

TEST(MergedRule, SubtotalEmptyItemListAndLooseTargets) {
  Merged empty("t(D) :- SUBTOTAL(emp(N, D, S), ).");
  EXPECT_EQ(empty.Terms(), (Strings{"D@emp.1 H", "N@emp.0", "S@emp.2"}));

  // A later atom rebinds the target; a source found nowhere leaves the
  // target unbound.
  Merged p("t(D, M) :- SUBTOTAL(emp(N, D, S), [D], [sum(S, T)], [max(Q, M)]), boss(T).");
  EXPECT_EQ(p.Terms(),
            (Strings{"D@emp.1 H G", "M@.0 H MAX", "N@emp.0", "S@emp.2", "T@boss.0 SUM", "Q@.0"}));
}

// A SUBTOTAL inside a SUBTOTAL: the inner items come first, so the outer
// aggregate finds its source already bound by the inner one.
TEST(MergedRule, NestedSubtotalReplaysInnerItemsFirst) {
  Merged p("t(M) :- SUBTOTAL(SUBTOTAL(emp(N, D, S), [sum(S, T)]), [max(T, M)]), S > 1.");
  EXPECT_EQ(p.Terms(), (Strings{"M@emp.2 H MAX", "N@emp.0", "D@emp.1", "S@emp.2", "T@emp.2 SUM"}));
  EXPECT_EQ(p.Comparisons(), Strings{"S > 1"});
  EXPECT_TRUE(p.read.output.errors.empty());
}

// `count` atoms "<predicate><i>(<variable><i>, W<i>)" joined by ", ".
std::string Atoms(const std::string& predicate, const std::string& variable, int count) {
  std::string body;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    body += (i ? ", " : "") + predicate + n + "(" + variable + n + ", W" + n + ")";
  }
  return body;
}

// A value is reused from rule to rule: nothing of an earlier rule is left in
// it, and its lookups know only the names of the rule merged last. The later
// rules begin with names of their own and then use those of the first; short
// rules and rules of more than a few atoms and terms alike.
TEST(MergedRule, MergingAgainGivesWhatAFreshValueGives) {
  Merged p(
      "a(X, Y) :- emp(X, D, S), boss(Y), not emp(Y, c, S), S > 3, X = Y.\r\n"
      "b(Z, X) :- dept(Z), proj(Z, X), boss(X), emp(X, c, S).\r\n"
      "c :- SUBTOTAL(proj(V, W), [V]), emp(V, W, U), not(U < 2).\r\n"
      "d(X0) :- " +
      Atoms("p", "X", 20) +
      ".\r\n"
      "e(Z0) :- " +
      Atoms("q", "Z", 20) + ", " + Atoms("p", "X", 3) + ", not boss(X1).\r\n");
  const MergedRule& reused = p.Rule(0);
  for (const std::size_t clause : {1u, 2u, 0u, 1u, 3u, 4u, 2u, 3u, 0u, 4u}) {
    p.Rule(clause);
    MergedRule fresh;
    fresh.Merge(p.read.program, p.read.program.clauses[clause]);
    EXPECT_EQ(p.DescribeAtoms(reused), p.DescribeAtoms(fresh)) << clause;
    EXPECT_EQ(p.DescribeTerms(reused), p.DescribeTerms(fresh)) << clause;
    EXPECT_EQ(reused.comparisons.size(), fresh.comparisons.size()) << clause;
  }
  EXPECT_EQ(reused.atoms.size(), 24u);
  EXPECT_EQ(reused.terms.size(), 43u);  // Z0 to Z19, W0 to W19, X0 to X2
  EXPECT_EQ(p.Terms(1), (Strings{"Z@proj.0 H", "X@emp.0 H", "c@emp.1 C", "S@emp.2"}));

  auto id = [&](const char* text) { return static_cast<NameId>(p.read.program.names.Find(text)); };
  for (const std::size_t clause : {4u, 2u}) {
    const bool long_rule = clause == 4;
    p.Rule(clause);
    EXPECT_EQ(reused.AtomIndex(id("q19")), long_rule ? 19 : -1);
    EXPECT_EQ(reused.AtomIndex(id("p2")), long_rule ? 22 : -1);
    EXPECT_EQ(reused.AtomIndex(id("p3")), -1);
    EXPECT_EQ(reused.AtomIndex(id("proj")), long_rule ? -1 : 0);
    EXPECT_EQ(reused.TermIndex(id("V")), long_rule ? -1 : 0);
    EXPECT_EQ(reused.TermIndex(id("X3")), -1);
    EXPECT_EQ(reused.TermIndex(id("W19")), long_rule ? 39 : -1);
  }
}

}  // namespace
}  // namespace d2s
