#include "model/program.h"

#include <gtest/gtest.h>

#include <string>

#include "model/text.h"

namespace d2s {
namespace {

TEST(KindOf, BySpelling) {
  struct Case {
    std::string text;
    ArgKind kind;
  };
  const Case cases[] = {
      {"X", ArgKind::kVariable},     {"Xy_1", ArgKind::kVariable}, {"_Y", ArgKind::kVariable},
      {"__", ArgKind::kVariable},    {"_", ArgKind::kAnonymous},   {"0", ArgKind::kInteger},
      {"42", ArgKind::kInteger},     {"-7", ArgKind::kInteger},    {"+7", ArgKind::kInteger},
      {"3,14", ArgKind::kDecimal},   {"-3,0", ArgKind::kDecimal},  {"\"q\"", ArgKind::kQuoted},
      {"`r`", ArgKind::kQuoted},     {"\"", ArgKind::kQuoted},     {"tom", ArgKind::kConstant},
      {"\xC8", ArgKind::kConstant},  {"", ArgKind::kConstant},     {"-", ArgKind::kConstant},
      {"+", ArgKind::kConstant},     {"3,", ArgKind::kConstant},   {",5", ArgKind::kConstant},
      {"3,1,4", ArgKind::kConstant}, {"3a", ArgKind::kConstant},   {"3,1a", ArgKind::kConstant},
      {"--1", ArgKind::kConstant},   {"(", ArgKind::kConstant},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KindOf(c.text), c.kind) << c.text;
}

TEST(AggregateName, NamesAsTheRulesFileWritesThem) {
  const std::pair<Aggregate, std::string_view> cases[] = {
      {Aggregate::kSum, "SUM"},  {Aggregate::kMin, "MIN"},     {Aggregate::kMax, "MAX"},
      {Aggregate::kMean, "AVG"}, {Aggregate::kStdev, "STDEV"}, {Aggregate::kCount, "COUNT"},
  };
  for (const auto& [aggregate, name] : cases)
    EXPECT_EQ(AggregateName(aggregate), name);
}

// Appends a table named `name` with the given columns.
std::uint32_t Add(Program& program, std::string_view name,
                  std::initializer_list<std::string_view> columns) {
  Table table;
  table.name = program.names.Intern(name);
  table.firstColumn = static_cast<std::uint32_t>(program.columns.size());
  for (const std::string_view column : columns)
    program.columns.push_back(program.names.Intern(column));
  table.columnCount = static_cast<std::uint32_t>(columns.size());
  return program.AddTable(table);
}

// The lookups give the last table of exactly that name, with few or many
// tables before it.
class TableLookup : public ::testing::TestWithParam<int> {};

TEST_P(TableLookup, GivesTheLastExactMatch) {
  Program program;
  EXPECT_EQ(program.TableOf("emp"), -1);
  for (int i = 0; i < GetParam(); ++i)
    Add(program, Numbered("t", i), {"c"});
  const std::uint32_t first = Add(program, "emp", {"a"});
  EXPECT_EQ(program.TableOf("emp"), static_cast<std::int32_t>(first));
  const std::uint32_t second = Add(program, "emp", {"b", "c"});
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(program.TableOf("emp"), static_cast<std::int32_t>(second));
  EXPECT_EQ(program.TableOf(program.tables[first].name), static_cast<std::int32_t>(second));
  EXPECT_EQ(program.TableOf("Emp"), -1);
  EXPECT_EQ(program.TableOf("em"), -1);
  // Names that are known but name no table: a column, and one interned
  // after the last table was added.
  EXPECT_EQ(program.TableOf("a"), -1);
  EXPECT_EQ(program.TableOf(program.names.Intern("later")), -1);

  const std::string k50(50, 'x');
  const std::uint32_t longName = Add(program, k50 + "y", {});
  EXPECT_EQ(program.TableOf(k50 + "y"), static_cast<std::int32_t>(longName));
  EXPECT_EQ(program.TableOf(k50), -1);
  EXPECT_EQ(program.TableOf(k50 + "z"), -1);
}

INSTANTIATE_TEST_SUITE_P(ShortAndLongLists, TableLookup, ::testing::Values(0, 3, 40));

TEST(Program, ColumnNameUsesTheLastTableOfThatName) {
  Program program;
  Add(program, "emp", {"a"});
  Add(program, "emp", {"b", "c"});
  const NameId emp = program.names.Intern("emp");
  auto column = [&](NameId table, std::int64_t index) {
    return program.Text(program.ColumnName(table, index));
  };
  EXPECT_EQ(column(emp, 0), "b");
  EXPECT_EQ(column(emp, 1), "c");
  EXPECT_EQ(column(emp, 2), "");
  EXPECT_EQ(column(emp, -1), "");
  EXPECT_EQ(column(program.names.Intern("nope"), 0), "");
  EXPECT_EQ(column(kEmptyName, 0), "");
  EXPECT_EQ(program.ColumnsOf(program.tables[0]).size(), 1u);
}

}  // namespace
}  // namespace d2s
