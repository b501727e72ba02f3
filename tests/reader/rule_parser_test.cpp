// The rules file as read: clauses of each kind, their literals as written
// with their arguments and places, the column names of derived predicates,
// and the messages.

#include <gtest/gtest.h>

#include "test_support.h"

namespace d2s {
namespace {

using Strings = std::vector<std::string>;

const char* const kSchema = "emp(name, dept, salary) boss(name)";

struct Parsed {
  explicit Parsed(const std::string& rules, const std::string& schema = kSchema)
      : read(schema, rules) {}

  const Program& program() const { return read.program; }
  const Clause& clause(std::size_t i) const { return program().clauses.at(i); }
  const Strings& errors() const { return read.output.errors; }
  std::string Text(NameId id) const { return std::string(read.Text(id)); }
  // "line:row" of an argument's first byte.
  std::string Place(const Arg& arg) const {
    const Position place = program().PositionOf(arg);
    return std::to_string(place.line) + ":" + std::to_string(place.row);
  }

  std::string Join(std::span<const Arg> args, const char* separator) const {
    std::string s;
    for (std::size_t i = 0; i < args.size(); ++i)
      s += (i ? separator : "") + Text(args[i].text);
    return s;
  }

  // Each body literal of a clause as written, nested ones included:
  // "emp(X,D,S)", "~boss(N)", "S > 1000", "~(D = sales)", and for a
  // SUBTOTAL "SUBTOTAL/n" with n the number of literals nested in it, then
  // its items as "[function: arguments]".
  Strings Literals(std::size_t i = 0) const {
    const Clause& c = clause(i);
    Strings out;
    for (std::uint32_t l = c.firstLiteral; l < program().LiteralEnd(c); ++l) {
      const Literal& literal = program().literals[l];
      EXPECT_GT(literal.end, l);
      EXPECT_LE(literal.end, program().LiteralEnd(c));
      const auto args = program().ArgsOf(literal);
      const std::string head = Text(literal.head.text);
      switch (literal.kind) {
        case LiteralKind::kAtom:
        case LiteralKind::kNegatedAtom:
          out.push_back((literal.kind == LiteralKind::kNegatedAtom ? "~" : "") + head + "(" +
                        Join(args, ",") + ")");
          break;
        case LiteralKind::kComparison:
        case LiteralKind::kNegatedComparison: {
          EXPECT_EQ(args.size(), 2u);
          const std::string s = Text(args[0].text) + " " + head + " " + Text(args[1].text);
          out.push_back(literal.kind == LiteralKind::kComparison ? s : "~(" + s + ")");
          break;
        }
        case LiteralKind::kSubtotal: {
          std::string s = head + "/" + std::to_string(literal.end - l - 1);
          for (const SubtotalItem& item : program().ItemsOf(literal)) {
            s += " [" + std::string(item.group ? "by" : AggregateName(item.aggregate)) + ": " +
                 Join(program().ArgsOf(item), " ") + "]";
          }
          out.push_back(s);
          break;
        }
      }
      if (literal.kind != LiteralKind::kSubtotal) {
        EXPECT_EQ(literal.end, l + 1);
      }
    }
    return out;
  }

  // Every table: "name(columns)" for a table of the schema, "name new" for a
  // predicate that a clause heads.
  Strings Tables() const {
    Strings out;
    for (const Table& t : program().tables) {
      if (t.derived) {
        out.push_back(Text(t.name) + " new");
        continue;
      }
      std::string s = Text(t.name) + "(";
      bool first = true;
      for (const NameId column : program().ColumnsOf(t)) {
        if (!first) s += ',';
        s += Text(column);
        first = false;
      }
      out.push_back(s + ")");
    }
    return out;
  }

  // Each clause: its kind, head and head arguments.
  Strings Clauses() const {
    Strings out;
    for (const Clause& c : program().clauses) {
      const char* kind = c.kind == ClauseKind::kFact   ? "fact "
                         : c.kind == ClauseKind::kRule ? "rule "
                                                       : "head-only ";
      out.push_back(kind + Text(c.head.text) + "(" + Join(program().HeadArgsOf(c), ",") + ")");
    }
    return out;
  }

  testing::ProgramOf read;
};

TEST(RuleParser, LiteralsAsWritten) {
  struct Case {
    const char* rule;
    Strings literals;
  };
  const Case cases[] = {
      {"q(N) :- emp(N, D, S), not boss(N), S > 1000, not(D = sales).",
       {"emp(N,D,S)", "~boss(N)", "S > 1000", "~(D = sales)"}},
      // A plain and a negated literal of one predicate stay two literals.
      {"q(X) :- emp(X, D, S), \\+ emp(X, sales, S).", {"emp(X,D,S)", "~emp(X,sales,S)"}},
      {"q(X) :- a(x y), b(x,), c(x,,y), d().", {"a(x,y)", "b(x)", "c(x,,,y)", "d()"}},
      {"q(X) :- X <= 5, 3,5 => Y, A = B.", {"X <= 5", "3,5 => Y", "A = B"}},
      // SUBTOTAL: its inner literal right after it, then its items.
      {"t(D, S) :- SUBTOTAL(emp(N, D, Sal), [D, N], [sum(Sal, S)]), boss(N).",
       {"SUBTOTAL/1 [by: D N] [SUM: Sal S]", "emp(N,D,Sal)", "boss(N)"}},
      {"t(A) :- subtotal(emp(N, D, S), [sum(S, A)] [Min(S, B)] [MAX(S, C)] [avg(S, E)] "
       "[stdev(S, F)] [Count(N, G)] [AVERAGE(S, H)]).",
       {"subtotal/1 [SUM: S A] [MIN: S B] [MAX: S C] [AVG: S E] [STDEV: S F] [COUNT: N G] [by: "
        "AVERAGE ( S H )]",
        "emp(N,D,S)"}},
      {"t(C) :- SUBTOTAL(SUBTOTAL(not emp(N, D, S), [D]), [count(N, C)]), S > 2.",
       {"SUBTOTAL/2 [COUNT: N C]", "SUBTOTAL/1 [by: D]", "~emp(N,D,S)", "S > 2"}},
      {"t(S) :- SUBTOTAL(S > 5, ).", {"SUBTOTAL/1", "S > 5"}},
  };
  for (const Case& c : cases) {
    Parsed p(c.rule);
    EXPECT_EQ(p.Literals(), c.literals) << c.rule;
    EXPECT_TRUE(p.errors().empty()) << c.rule;
  }
}

TEST(RuleParser, EverySpellingOfNegation) {
  for (const char* negation : {"not ", "NOT ", "Not ", "\\+ ", "\xAC "}) {
    Parsed p(std::string("q(X) :- emp(X, D, S), ") + negation + "boss(X), " + negation +
             "(S <= 5).");
    EXPECT_EQ(p.Literals(), (Strings{"emp(X,D,S)", "~boss(X)", "~(S <= 5)"})) << negation;
  }
}

// One predicate twice in a body is two literals as written.
TEST(RuleParser, SelfJoinIsTwoLiterals) {
  Parsed p("q(X) :- emp(X, D, S), emp(Y, D, T).");
  EXPECT_EQ(p.Literals(), (Strings{"emp(X,D,S)", "emp(Y,D,T)"}));
}

const char* KindName(ArgKind kind) {
  switch (kind) {
    case ArgKind::kVariable:
      return "variable";
    case ArgKind::kAnonymous:
      return "anonymous";
    case ArgKind::kInteger:
      return "integer";
    case ArgKind::kDecimal:
      return "decimal";
    case ArgKind::kQuoted:
      return "quoted";
    case ArgKind::kConstant:
      return "constant";
  }
  return "?";
}

// Every argument keeps its text and the line and row of its first byte
// (lines from 1, rows from 1).
TEST(RuleParser, ArgumentsKeepTheirPlace) {
  Parsed p(
      "p(X, _) :-\r\n"
      "  e(_Y, 42, -7, 3,14, \"q\", `r`, tom, \xC8"
      "a),\r\n"
      "  X < 5.");
  ASSERT_TRUE(p.errors().empty());
  Strings seen;
  auto add = [&](const Arg& arg) {
    seen.push_back(p.Text(arg.text) + " " + KindName(KindOf(p.Text(arg.text))) + " " +
                   p.Place(arg));
  };
  const Clause& c = p.clause(0);
  add(c.head);
  for (const Arg& arg : p.program().HeadArgsOf(c))
    add(arg);
  for (std::uint32_t l = c.firstLiteral; l < p.program().LiteralEnd(c); ++l) {
    const Literal& literal = p.program().literals[l];
    add(literal.head);
    for (const Arg& arg : p.program().ArgsOf(literal))
      add(arg);
  }
  const std::string letters =
      "\xC8"
      "a";
  EXPECT_EQ(seen, (Strings{"p constant 1:1", "X variable 1:3", "_ anonymous 1:6", "e constant 2:3",
                           "_Y variable 2:5", "42 integer 2:9", "-7 integer 2:13",
                           "3,14 decimal 2:17", "\"q\" quoted 2:23", "`r` quoted 2:28",
                           "tom constant 2:33", letters + " constant 2:38", "< constant 3:5",
                           "X variable 3:3", "5 integer 3:7"}));
}

TEST(RuleParser, ArgumentsOfSubtotalItemsKeepTheirPlace) {
  Parsed p("t(D) :- SUBTOTAL(emp(N, D, S),\r\n [D] [sum(S, T)]).");
  const Literal& subtotal = p.program().literals.at(0);
  Strings seen;
  for (const SubtotalItem& item : p.program().ItemsOf(subtotal)) {
    for (const Arg& arg : p.program().ArgsOf(item))
      seen.push_back(p.Text(arg.text) + " " + p.Place(arg));
  }
  EXPECT_EQ(seen, (Strings{"D 2:3", "S 2:11", "T 2:14"}));
  EXPECT_EQ(p.Place(subtotal.head), "1:9");
}

// Places are counted as the tokenizer counts lines: the line breaks after a
// comma given back by a number are read again, a line feed reported as a bad
// byte starts no line, and the end of the input can stand before a line's
// first byte (row 0).
TEST(RuleParser, PlacesFollowTheLinesTheTokenizerCounts) {
  struct Case {
    std::string rules;
    Strings expected;  // the head arguments, then those of the body
  };
  const Case cases[] = {
      {"p(3,\n\n x).", {"3 1:3", "x 3:2"}},
      {"p(12,\r\n\r\n y, 4,5).", {"12 1:3", "y 3:2", "4,5 3:5"}},
      {"p(a /\nb\n c).", {"a 1:3", " 1:3", "b 1:7", "c 2:2"}},
      {"p :- not(a <\n", {"a 1:10", " 2:0"}},
      {"p :- not(a < b", {"a 1:10", "b 1:14"}},
      // A token rejected by a bad byte keeps the place of the token before.
      {"p(\r x,\ry).", {" 1:2", "x 1:5", " 1:6"}},
  };
  for (const Case& c : cases) {
    Parsed p(c.rules);
    const Clause& clause = p.clause(0);
    Strings seen;
    auto add = [&](const Arg& arg) { seen.push_back(p.Text(arg.text) + " " + p.Place(arg)); };
    for (const Arg& arg : p.program().HeadArgsOf(clause))
      add(arg);
    for (std::uint32_t l = clause.firstLiteral; l < p.program().LiteralEnd(clause); ++l) {
      for (const Arg& arg : p.program().ArgsOf(p.program().literals[l]))
        add(arg);
    }
    EXPECT_EQ(seen, c.expected) << c.rules;
  }
}

TEST(RuleParser, FactsAreClausesThatTheSqlLeavesOut) {
  Parsed p("boss(ann). chief(ann, \"b\").\r\n");
  EXPECT_EQ(p.Clauses(), (Strings{"fact boss(ann)", "fact chief(ann,\"b\")"}));
  EXPECT_EQ(p.clause(1).firstLiteral, p.program().LiteralEnd(p.clause(1)));
  EXPECT_EQ(p.Tables(), (Strings{"emp(name,dept,salary)", "boss(name)", "chief new"}));
  EXPECT_TRUE(p.read.Sql().empty());

  Parsed mixed("p(a).\r\np(X) :- boss(X).\r\np(b).\r\n");
  EXPECT_EQ(mixed.Clauses(), (Strings{"fact p(a)", "rule p(X)", "fact p(b)"}));
  EXPECT_EQ(mixed.read.Sql(), (Strings{"CREATE VIEW p AS (", "Select    A_a.name  FROM   boss A_a;",
                                       ")", "", "SELECT * FROM p ;", "", "", ""}));
}

TEST(RuleParser, HeadFollowedByAnotherTokenIsARuleWithoutBody) {
  Parsed p("p(X) q.");
  // "q" ends the first clause; "." is then a head of its own.
  EXPECT_EQ(p.Clauses(), (Strings{"head-only p(X)", "fact .()"}));
  EXPECT_TRUE(p.Literals(0).empty());
  EXPECT_TRUE(p.errors().empty());
  EXPECT_EQ(p.read.Sql().at(1), "Select    X  FROM  ;");
}

// A clause's head arguments end where its body's begin, or where the next
// clause's do: bodies that open with SUBTOTALs, with a SUBTOTAL given up as
// too deep, and a last clause without its full stop.
TEST(RuleParser, HeadArgumentsEndWhereTheBodyBegins) {
  std::string deep = "p(X, Y) :- ";
  for (int i = 0; i < 1001; ++i)
    deep += "SUBTOTAL(";
  struct Case {
    std::string rules;
    Strings clauses;
  };
  const Case cases[] = {
      {"p(a, b) :- SUBTOTAL(SUBTOTAL(emp(X, D, S), [X]), [D]). s(e).",
       {"rule p(a,b)", "fact s(e)"}},
      {"p(a) :- not(X < 1), emp(X, Y, Z). q(b, c) :- \\+ boss(b). r(d) q. t",
       {"rule p(a)", "rule q(b,c)", "head-only r(d)", "head-only .()"}},
      {deep + "emp(X, D, S). q(N).", {"rule p(X,Y)", "fact q(N)"}},
      {"p(a) :- boss(a)", {"rule p(a)"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Parsed(c.rules).Clauses(), c.clauses) << c.rules.substr(0, 80);
}

TEST(RuleParser, EachNewHeadGetsADerivedTable) {
  Parsed p(
      "rich(N) :- emp(N, D, S), S > 1000.\r\n"
      "big :- emp(X, D, S), S > 1000.\r\n"
      "rich(D) :- emp(N, D, S).\r\n"
      "q(a).\r\n"
      "emp(N) :- boss(N).\r\n");
  EXPECT_EQ(p.Tables(),
            (Strings{"emp(name,dept,salary)", "boss(name)", "rich new", "big new", "q new"}));
  EXPECT_EQ(p.program().clauses.size(), 5u);
}

TEST(RuleParser, MissingFullStopIsReportedWithoutResynchronising) {
  Parsed p("p(X) :- emp(X, D, S)\r\nr(Y) :- emp(N, Y, S).\r\n");
  EXPECT_EQ(p.errors(), Strings{"Unexpected r<>. at Line 2 Row 1"});
  EXPECT_EQ(p.Clauses(), (Strings{"rule p(X)", "head-only (()", "rule )()"}));
  EXPECT_EQ(p.Literals(2), Strings{"emp(N,Y,S)"});
}

TEST(RuleParser, AtomWithoutArgumentList) {
  Parsed p("q(X) :- emp(X, D, S), boss, emp(X, D, S).");
  EXPECT_EQ(p.errors(), Strings{"Unexpected ,<>( at Line 1 Row 27"});
  EXPECT_EQ(p.Literals(), (Strings{"emp(X,D,S)", "boss(emp,(,X,D,S)"}));
}

TEST(RuleParser, TwoFunctionsInOneItem) {
  Parsed p("t(A, B) :- SUBTOTAL(emp(N, D, S), [MAX(S, A), MIN(S, B)]).");
  EXPECT_EQ(p.errors(),
            (Strings{"Unexpected ,<>] at Line 1 Row 45", "Unexpected MIN<>[ at Line 1 Row 49"}));
  EXPECT_EQ(p.Literals(), (Strings{"SUBTOTAL/1 [MAX: S A] [by: ( S B )]", "emp(N,D,S)"}));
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
    EXPECT_EQ(p.errors(), c.errors) << c.rules;
    EXPECT_FALSE(p.program().clauses.empty()) << c.rules;
  }
}

// SUBTOTAL nested beyond 1,000 levels is reported once, at the word, and
// reading goes on after the clause's ".": no input may exhaust the stack.
TEST(RuleParser, DeepSubtotalIsReportedAndTheClauseLeft) {
  std::string deep = "p(X) :- ";
  for (int i = 0; i < 1000000; ++i)
    deep += "SUBTOTAL(";
  Parsed tooDeep(deep + "emp(X, D, S). q(N) :- emp(N, D, S).");
  EXPECT_EQ(tooDeep.errors(), (Strings{"Unexpected SUBTOTAL at Line 1 Row 9016"}));
  ASSERT_EQ(tooDeep.program().clauses.size(), 2u);
  EXPECT_EQ(tooDeep.Text(tooDeep.clause(1).head.text), "q");
  EXPECT_EQ(tooDeep.read.Sql().size(), 16u);

  std::string deepest = "p(X) :- ";
  std::string items;
  for (int i = 0; i < 1000; ++i) {
    deepest += "SUBTOTAL(";
    items += ", [X], [count(S, T)])";
  }
  Parsed allowed(deepest + "emp(X, D, S)" + items + ".");
  EXPECT_TRUE(allowed.errors().empty());
  EXPECT_EQ(allowed.Literals().size(), 1001u);
}

// A number written against a word ("12abc", which reads as 12 and abc) is
// noted for the checks; a token that a line break was dropped from is a
// copy of the bytes, which the next such token may overwrite, and no
// number written against anything.
TEST(RuleParser, NumbersWrittenAgainstAWordAreNoted) {
  const std::string longWord = "abcdefghijklmnopqrstuvwxyz\nabcdefghijklmnopqrstuvwxyz";
  struct Case {
    std::string rules;
    Strings noted;
  };
  const Case cases[] = {
      {"p(X) :- emp(12abc, D, S).", {"12abc"}},
      {"p(X) :- emp(12 abc, D, S).", {}},
      {"p(X) :- emp(1\n2abc, D, S).", {}},
      {"p(X) :- emp(abcdefghij\nklmnopqrstu, 1\n2" + longWord + ", S).", {}},
  };
  for (const Case& c : cases) {
    Parsed p(c.rules);
    Strings noted;
    for (const Misreading& misreading : p.program().misreadings) {
      if (misreading.kind == Misreading::Kind::kNumberAndWord)
        noted.push_back(p.Text(misreading.text.text));
    }
    EXPECT_EQ(noted, c.noted) << c.rules;
  }
}

TEST(RuleParser, BlankAndCommentOnlyFiles) {
  for (const char* rules :
       {"", "  \r\n", "% note\r\n", "/* a */ % b", "p(X) :- emp(X, D, S).\r\n"}) {
    Parsed p(rules);
    EXPECT_TRUE(p.errors().empty()) << rules;
    EXPECT_LE(p.program().clauses.size(), 1u) << rules;
  }
}

}  // namespace
}  // namespace d2s
