/*
 * Checks the records that Tparser and Tquery hold, whose names are cut to 50 bytes when stored.
 * Lookups compare the full search text with the cut name, so a longer name is never found under
 * its own spelling, while its first 50 bytes do find it. Tables may repeat a name and the last one
 * wins; terms and atoms are added only when the lookup fails.
 */
#include "model/records.h"

#include <gtest/gtest.h>

#include "model/tparser.h"
#include "test_support.h"

namespace d2s {
namespace {

// The longest name that is stored whole, and the shortest that is cut; once stored, both read the
// same.
const std::string k50(50, 'x');
const std::string k51 = k50 + "y";

TEST(Str50, KeepsAtMostFiftyBytes) {
  EXPECT_EQ(Str50("abc").view(), "abc");
  EXPECT_EQ(Str50(k50).view(), k50);
  EXPECT_EQ(Str50(k51).view(), k50);
  EXPECT_EQ(Str50(std::string(60, 'z')).size(), 50u);
  Str50 s("long name");
  s = "x";
  EXPECT_EQ(s.view(), "x");
}

TEST(Ttable, AddColumnCutsTo50) {
  Ttable t;
  t.AddColumn(std::string(60, 'c'));
  ASSERT_EQ(t.columns.size(), 1u);
  EXPECT_EQ(t.columns[0].view(), std::string(50, 'c'));
}

// The lookups give the last match, exactly, both while a list is short and
// once it is long enough to be indexed.
class LookupTest : public ::testing::TestWithParam<int> {};

TEST_P(LookupTest, IndexOfTableGivesTheLastExactMatch) {
  testing::RecordingOutput out;
  Tparser p(out);
  EXPECT_EQ(p.IndexOfTable("emp"), -1);
  for (int i = 0; i < GetParam(); ++i) {
    Ttable filler;
    filler.name = "t" + std::to_string(i);
    p.AddTable(filler);
  }
  Ttable emp;
  emp.name = "emp";
  p.AddTable(emp);
  const int first = static_cast<int>(p.tables.size()) - 1;
  EXPECT_EQ(p.IndexOfTable("emp"), first);
  p.AddTable(emp);
  EXPECT_EQ(p.IndexOfTable("emp"), first + 1);
  EXPECT_EQ(p.IndexOfTable("Emp"), -1);
  EXPECT_EQ(p.IndexOfTable("em"), -1);

  Ttable longName;
  longName.name = k51;
  p.AddTable(longName);
  EXPECT_EQ(p.IndexOfTable(k51), -1);
  // The table added as k51 answers to k50, the form in which its name was stored.
  EXPECT_EQ(p.IndexOfTable(k50), static_cast<int>(p.tables.size()) - 1);
}

TEST_P(LookupTest, FindOrAddAppendsOnlyMissingNames) {
  Tquery q;
  for (int i = 0; i < GetParam(); ++i)
    q.FindOrAddTerm("T" + std::to_string(i));
  const std::size_t before = q.terms.size();
  Tterm& x = q.FindOrAddTerm("X");
  // Marks the element, so the next call shows that it returns this same term and not a fresh one.
  x.inHead = true;
  EXPECT_EQ(q.terms.size(), before + 1);
  EXPECT_TRUE(q.FindOrAddTerm("X").inHead);
  EXPECT_EQ(q.terms.size(), before + 1);
  q.FindOrAddTerm("x");
  EXPECT_EQ(q.terms.size(), before + 2);
  q.FindOrAddTerm(k50);
  q.FindOrAddTerm(k50);
  EXPECT_EQ(q.terms.size(), before + 3);
  // A name over 50 bytes is never found again: every call appends.
  Tterm& a = q.FindOrAddTerm(k51);
  a.column = 7;
  Tterm& b = q.FindOrAddTerm(k51);
  // Five since the start: X, x, k50 once, and k51 twice.
  EXPECT_EQ(q.terms.size(), before + 5);
  // Zero, not the 7 set through the first reference, so this is a new element although both have
  // the same stored name.
  EXPECT_EQ(b.column, 0);
  EXPECT_EQ(b.name.view(), k50);
}

INSTANTIATE_TEST_SUITE_P(ShortAndLongLists, LookupTest, ::testing::Values(0, 3, 40));

TEST(Tquery, NewElementsAreEmptyApartFromTheirName) {
  Tquery q;
  const Tterm& t = q.FindOrAddTerm("N");
  EXPECT_EQ(t.name.view(), "N");
  EXPECT_FALSE(t.inHead || t.isConst || t.isAggregate || t.groupBy);
  EXPECT_EQ(t.column, 0);
  EXPECT_TRUE(t.table.empty() && t.func.empty());
  const Ttable& a = q.FindOrAddAtom("");
  EXPECT_EQ(a.name.view(), "");
  EXPECT_EQ(a.negated, 0);
  EXPECT_EQ(a.done, 0);
  EXPECT_TRUE(a.alias.empty() && a.columns.empty());
  // The empty name is looked up like any other: a second call gives the same atom, not another
  // unnamed one.
  EXPECT_EQ(&q.FindOrAddAtom(""), &q.atoms[0]);
}

TEST(Tquery, CopiesAreIndependent) {
  Tquery a;
  a.FindOrAddTerm("X");
  // The copy must find and add terms in its own list, without reaching back into a.
  Tquery b = a;
  b.FindOrAddTerm("Y");
  b.terms[0].inHead = true;
  EXPECT_EQ(a.terms.size(), 1u);
  EXPECT_FALSE(a.terms[0].inHead);
}

TEST(Tparser, StartsEmpty) {
  testing::RecordingOutput out;
  Tparser p(out);
  // The result is an index, so -1 means that there is no query yet and 0 is the first one.
  EXPECT_EQ(p.LastQuery(), -1);
  EXPECT_EQ(p.lex.line, 0);
  EXPECT_FALSE(p.lex.pushedBack);
  p.queries.emplace_back();
  EXPECT_EQ(p.LastQuery(), 0);
}

TEST(AggregateNames, SixNamesInOrder) {
  ASSERT_EQ(AggregateNames.size(), 6u);
  EXPECT_EQ(AggregateNames[0], "SUM");
  EXPECT_EQ(AggregateNames[4], "STDEV");
  EXPECT_EQ(AggregateNames[5], "COUNT");
}

TEST(ColumnName, UsesTheLastTableOfThatName) {
  NamedList<Ttable> tables;
  Ttable t;
  t.name = "emp";
  t.AddColumn("a");
  tables.Add(t);
  t.columns.clear();
  t.AddColumn("b");
  t.AddColumn("c");
  tables.Add(t);
  EXPECT_EQ(ColumnName(tables, "emp", 0), "b");
  EXPECT_EQ(ColumnName(tables, "emp", 1), "c");
  // The search does not fall back to the older table: a position past the last one's columns gives
  // an empty name.
  EXPECT_EQ(ColumnName(tables, "emp", 2), "");
  EXPECT_EQ(ColumnName(tables, "nope", 0), "");
}

}  // namespace
}  // namespace d2s
