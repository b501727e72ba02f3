// The parsed model of rules files: rules, atoms, terms, conditions, and the
// column names of derived predicates.

#include <gtest/gtest.h>

#include "test_support.h"

namespace d2s {
namespace {

using testing::RecordingOutput;
using Strings = std::vector<std::string>;

const char* const kSchema = "emp(name, dept, salary) boss(name)";

// Reads `schema` and then parses `rules` clause by clause, without writing SQL.
struct Parsed {
  Parsed(const std::string& rules, const std::string& schema = kSchema) : parser(output) {
    testing::TempDir dir;
    parser.ReadDatabase(dir.Write("databazy.txt", schema));
    parser.src.OpenBytes(rules);
    parser.ResetLexer();
    parser.ParseClauses();
  }

  const Tquery& Rule(std::size_t i = 0) const { return parser.queries.at(i); }

  // "name(columns)" and "~" before a negated atom.
  Strings Atoms(std::size_t rule = 0) const {
    Strings out;
    for (const Ttable& a : Rule(rule).atoms)
      out.push_back((a.negated ? "~" : "") + Describe(a));
    return out;
  }
  // "name@table.column" then H (selected), C (constant), G (group by),
  // and the function of an aggregate result.
  Strings Terms(std::size_t rule = 0) const {
    Strings out;
    for (const Tterm& t : Rule(rule).terms) {
      std::string s = t.name.str() + "@" + t.table.str() + "." + std::to_string(t.column);
      if (t.inHead) s += " H";
      if (t.isConst) s += " C";
      if (t.groupBy) s += " G";
      if (t.isAggregate) s += " " + t.func.str();
      out.push_back(s);
    }
    return out;
  }
  Strings Wheres(std::size_t rule = 0) const {
    Strings out;
    for (const Twhere& w : Rule(rule).wheres) {
      out.push_back(w.left + " " + w.op + " " + w.right + (w.negated ? " negated" : ""));
    }
    return out;
  }
  // Every table: "name(columns)", then " new" while its `done` is 0.
  Strings Tables() const {
    Strings out;
    for (const Ttable& t : parser.tables)
      out.push_back(Describe(t) + (t.done ? "" : " new"));
    return out;
  }

  static std::string Describe(const Ttable& t) {
    std::string s = t.name.str() + "(";
    for (std::size_t i = 0; i < t.columns.size(); ++i)
      s += (i ? "," : "") + t.columns[i].str();
    return s + ")";
  }

  RecordingOutput output;
  Tparser parser;
};

TEST(RuleParser, NegationComparisonAndBinding) {
  Parsed p("q(N) :- emp(N, D, S), not boss(N), S > 1000, not(D = sales).");
  EXPECT_EQ(p.Atoms(), (Strings{"emp(N,D,S)", "~boss(N)"}));
  // N stays bound where it can be selected: to emp, not to the negated boss.
  EXPECT_EQ(p.Terms(), (Strings{"N@emp.0 H", "D@emp.1", "S@emp.2"}));
  EXPECT_EQ(p.Wheres(), (Strings{"S > 1000", "D = sales negated"}));
  EXPECT_TRUE(p.output.errors.empty());
}

TEST(RuleParser, NegatedLiteralBindsOnlyWhatNoPlainAtomBinds) {
  Parsed p("u(E, B) :- not boss(E, B), emp(E, D, S), not emp2(E, B2), not boss(B).");
  EXPECT_EQ(p.Terms(), (Strings{"E@emp.0 H", "B@boss.0 H", "D@emp.1", "S@emp.2", "B2@emp2.1"}));
}

TEST(RuleParser, APredicateTwiceIsOneAtom) {
  Parsed p("q(X) :- emp(X, D, S), emp(Y, D, T).");
  EXPECT_EQ(p.Atoms(), (Strings{"emp(X,D,S,Y,D,T)"}));
  EXPECT_EQ(p.Terms(), (Strings{"X@emp.0 H", "D@emp.1", "S@emp.2", "Y@emp.0", "T@emp.2"}));

  Parsed negatedLater("q(X) :- emp(X, D, S), \\+ emp(X, sales, S).");
  EXPECT_EQ(negatedLater.Atoms(), (Strings{"~emp(X,D,S,X,sales,S)"}));
  EXPECT_EQ(negatedLater.Terms()[2], "S@emp.2");
  EXPECT_EQ(negatedLater.Terms()[3], "sales@emp.1 C");

  Parsed plainLater("q(X) :- not emp(X, D, S), emp(X, D, S).");
  EXPECT_EQ(plainLater.Atoms(), (Strings{"emp(X,D,S,X,D,S)"}));
}

TEST(RuleParser, EverySpellingOfNegation) {
  for (const char* negation : {"not ", "NOT ", "Not ", "\\+ ", "\xAC "}) {
    Parsed p(std::string("q(X) :- emp(X, D, S), ") + negation + "boss(X).");
    EXPECT_EQ(p.Atoms(), (Strings{"emp(X,D,S)", "~boss(X)"})) << negation;
    Parsed comparison(std::string("q(X) :- emp(X, D, S), ") + negation + "(S <= 5).");
    EXPECT_EQ(comparison.Wheres(), (Strings{"S <= 5 negated"})) << negation;
  }
}

TEST(RuleParser, LastOccurrenceBinds) {
  Parsed p("q(X) :- emp(A, X, S), boss(X), S > X.");
  EXPECT_EQ(p.Terms()[0], "X@boss.0 H");
}

TEST(RuleParser, ConstantsAndVariablesByFirstByte) {
  Parsed p(
      "q(X) :- emp(tom, 42, \"q\"), boss(`b\"), e(Tom, _X, -5, \xC8"
      "a).");
  EXPECT_EQ(p.Terms(), (Strings{"X@.0 H", "tom@emp.0 C", "42@emp.1 C", "\"q\"@emp.2 C",
                                "`b\"@boss.0 C", "Tom@e.0", "_X@e.1", "-5@e.2",
                                "\xC8"
                                "a@e.3"}));
}

TEST(RuleParser, ArgumentLists) {
  Parsed p("q(X) :- a(x y), b(x,), c(x,,y), d().");
  EXPECT_EQ(p.Atoms(), (Strings{"a(x,y)", "b(x)", "c(x,,,y)", "d()"}));
  EXPECT_EQ(p.Terms()[3], ",@c.1");
}

TEST(RuleParser, FactsAreDroppedAndTheirTableKept) {
  Parsed p("boss(ann). chief(ann).\r\n");
  EXPECT_TRUE(p.parser.queries.empty());
  EXPECT_EQ(p.Tables(), (Strings{"emp(name,dept,salary)", "boss(name)", "chief() new"}));
}

TEST(RuleParser, FirstRuleOfAHeadNamesItsColumns) {
  Parsed p(
      "rich(N) :- emp(N, D, S), S > 1000.\r\n"
      "big :- emp(X, D, S), S > 1000.\r\n"
      "p(X, X, 5, Z) :- emp(X, D, S).\r\n"
      "rich(D) :- emp(N, D, S).\r\n"
      "emp(N) :- boss(N).\r\n");
  EXPECT_EQ(p.Tables(),
            (Strings{"emp(name,dept,salary)", "boss(name)", "rich(name)", "big()", "p(name,,)"}));
  EXPECT_EQ(p.Terms(2), (Strings{"X@emp.0 H", "5@.0 H", "Z@.0 H", "D@emp.1", "S@emp.2"}));
  EXPECT_EQ(p.parser.queries.size(), 5u);
}

TEST(RuleParser, ColumnsGoToTheHeadsOwnTable) {
  // A fact of a new predicate before the first rule of another.
  Parsed factThenRule("p(a).\r\nq(X) :- emp(X, D, S).\r\np(Y) :- emp(N, Y, S).\r\n");
  EXPECT_EQ(factThenRule.Tables(),
            (Strings{"emp(name,dept,salary)", "boss(name)", "p(dept)", "q(name)"}));
  // A fact after a rule does not take that rule's columns.
  Parsed ruleThenFact("p(X) :- emp(X, D, S).\r\nr(a).\r\np(Y) :- emp(N, Y, S).\r\n");
  EXPECT_EQ(ruleThenFact.Tables(),
            (Strings{"emp(name,dept,salary)", "boss(name)", "p(name)", "r() new"}));
  Parsed factThenItsRule("p(a).\r\np(Y) :- emp(N, Y, S).\r\n");
  EXPECT_EQ(factThenItsRule.Tables(), (Strings{"emp(name,dept,salary)", "boss(name)", "p(dept)"}));
}

TEST(RuleParser, ClauseEndedByAnotherToken) {
  Parsed p("p(X) q.");
  ASSERT_EQ(p.parser.queries.size(), 1u);
  EXPECT_EQ(p.Rule().head.view(), "p");
  EXPECT_EQ(p.Terms(), (Strings{"X@.0 H"}));
  EXPECT_TRUE(p.Atoms().empty());
  EXPECT_TRUE(p.output.errors.empty());
}

TEST(RuleParser, MissingFullStopIsReportedWithoutResynchronising) {
  Parsed p("p(X) :- emp(X, D, S)\r\nr(Y) :- emp(N, Y, S).\r\n");
  EXPECT_EQ(p.output.errors, (Strings{"Unexpected r<>. at Line 2 Row 1"}));
  ASSERT_EQ(p.parser.queries.size(), 3u);
  EXPECT_EQ(p.Rule(1).head.view(), "(");
  EXPECT_EQ(p.Rule(2).head.view(), ")");
  EXPECT_EQ(p.Atoms(2), (Strings{"emp(N,Y,S)"}));
}

TEST(RuleParser, AtomWithoutArgumentList) {
  Parsed p("q(X) :- emp(X, D, S), boss, emp(X, D, S).");
  EXPECT_EQ(p.output.errors, (Strings{"Unexpected ,<>( at Line 1 Row 27"}));
  EXPECT_EQ(p.Atoms(), (Strings{"emp(X,D,S)", "boss(emp,(,X,D,S)"}));
}

TEST(Subtotal, GroupAndAggregate) {
  for (const char* items : {"[D], [sum(Sal, S)]", "[D] [Sum(Sal, S)]", "[D][SUM(Sal,S)],"}) {
    Parsed p(std::string("total(D, S) :- SUBTOTAL(emp(N, D, Sal), ") + items + ").");
    EXPECT_EQ(p.Terms(), (Strings{"D@emp.1 H G", "S@emp.2 H SUM", "N@emp.0", "Sal@emp.2"}))
        << items;
    EXPECT_EQ(p.Tables().back(), "total(dept,SUM(salary))") << items;
    EXPECT_TRUE(p.output.errors.empty()) << items;
  }
}

TEST(Subtotal, EveryFunctionInAnyCase) {
  Parsed p(
      "t(A, B, C, D, E, F) :- SUBTOTAL(emp(N, X, S), [sum(S, A)], [min(S, B)], [Max(S, C)], "
      "[avg(S, D)], [stdev(S, E)], [count(N, F)]).");
  EXPECT_EQ(p.Tables().back(),
            "t(SUM(salary),MIN(salary),MAX(salary),AVG(salary),STDEV(salary),COUNT(name))");
}

TEST(Subtotal, OtherWordsMakeGroupByItems) {
  Parsed p("t(D) :- SUBTOTAL(emp(N, D, S), [AVERAGE(S, A)], [D, N]).");
  EXPECT_EQ(p.Terms(), (Strings{"D@emp.1 H G", "N@emp.0 G", "S@emp.2 G", "AVERAGE@.0 G", "(@.0 G",
                                "A@.0 G", ")@.0 G"}));
  EXPECT_TRUE(p.output.errors.empty());
}

TEST(Subtotal, TwoFunctionsInOneItem) {
  Parsed p("t(A, B) :- SUBTOTAL(emp(N, D, S), [MAX(S, A), MIN(S, B)]).");
  EXPECT_EQ(p.output.errors,
            (Strings{"Unexpected ,<>] at Line 1 Row 45", "Unexpected MIN<>[ at Line 1 Row 49"}));
  EXPECT_EQ(p.Terms(), (Strings{"A@emp.2 H MAX", "B@.0 H G", "N@emp.0", "D@emp.1", "S@emp.2 G",
                                "(@.0 G", ")@.0 G"}));
}

TEST(Subtotal, EmptyItemListAndLooseTargets) {
  Parsed empty("t(D) :- SUBTOTAL(emp(N, D, S), ).");
  EXPECT_EQ(empty.Terms(), (Strings{"D@emp.1 H", "N@emp.0", "S@emp.2"}));
  EXPECT_TRUE(empty.output.errors.empty());

  // A target outside the head adds no column; a later atom rebinds the
  // target; a source found nowhere leaves the target unbound.
  Parsed p("t(D, M) :- SUBTOTAL(emp(N, D, S), [D], [sum(S, T)], [max(Q, M)]), boss(T).");
  EXPECT_EQ(p.Terms(),
            (Strings{"D@emp.1 H G", "M@.0 H MAX", "N@emp.0", "S@emp.2", "T@boss.0 SUM", "Q@.0"}));
  EXPECT_EQ(p.Tables().back(), "t(dept,MAX())");
}

// The end of the file inside a clause ends every loop, with one message;
// the clauses before it stay.
TEST(RuleParser, EndOfFileInsideAClause) {
  struct Case {
    const char* rules;
    Strings errors;
  };
  const Case cases[] = {
      {"ok(X) :- emp(X, D, S).\r\np(X, Y",
       {"Unexpected end of file at Line 2 Row 6", "Unexpected Y<>) at Line 2 Row 6"}},
      {"p(X) :- emp(X, D",
       {"Unexpected end of file at Line 1 Row 16", "Unexpected D<>. at Line 1 Row 16"}},
      {"p(X) :- q",
       {"Unexpected q<>( at Line 1 Row 9", "Unexpected end of file at Line 1 Row 9",
        "Unexpected q<>. at Line 1 Row 9"}},
      {"p(X) :- not(X = ",
       {"Unexpected end of file at Line 1 Row 16", "Unexpected <>) at Line 1 Row 16",
        "Unexpected <>. at Line 1 Row 16"}},
      {"p(X) :- SUBTOTAL(emp(X, D, S), [D",
       {"Unexpected end of file at Line 1 Row 33", "Unexpected D<>] at Line 1 Row 33",
        "Unexpected D<>) at Line 1 Row 33", "Unexpected D<>. at Line 1 Row 33"}},
      {"p(X) :- SUBTOTAL(emp(X, D, S), [sum(S, T)]",
       {"Unexpected end of file at Line 1 Row 42", "Unexpected ]<>) at Line 1 Row 42",
        "Unexpected ]<>. at Line 1 Row 42"}},
      {"p(X) :- emp(X) /* open",
       {"Unexpected end of file at Line 1 Row 22", "Unexpected <>. at Line 1 Row 22"}},
  };
  for (const Case& c : cases) {
    Parsed p(c.rules);
    EXPECT_EQ(p.output.errors, c.errors) << c.rules;
    EXPECT_FALSE(p.parser.queries.empty()) << c.rules;
  }
}

TEST(RuleParser, BlankAndCommentOnlyFiles) {
  for (const char* rules :
       {"", "  \r\n", "% note\r\n", "/* a */ % b", "p(X) :- emp(X, D, S).\r\n"}) {
    Parsed p(rules);
    EXPECT_TRUE(p.output.errors.empty()) << rules;
    EXPECT_LE(p.parser.queries.size(), 1u);
  }
}

}  // namespace
}  // namespace d2s
