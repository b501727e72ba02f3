#include "sql/sql_text.h"

#include <gtest/gtest.h>

#include <string>

namespace d2s {
namespace {

std::string Text(std::string_view text, Dialect dialect) {
  std::string sql;
  AppendText(sql, text, dialect);
  return sql;
}

// No control character stands in a line of SQL: each is joined in by its
// code, and the rest of the text stays in quotes, a quote doubled.
TEST(SqlText, ControlCharactersAreJoinedByTheirCodes) {
  const struct {
    std::string_view text;
    const char* sqlite;
    const char* postgres;
  } cases[] = {
      {"it's", "'it''s'", "'it''s'"},
      {"", "''", "''"},
      {"a\nb", "('a' || char(10) || 'b')", "('a' || chr(10) || 'b')"},
      {"tab\there", "('tab' || char(9) || 'here')", "('tab' || chr(9) || 'here')"},
      {"\x01x\x7f", "(char(1) || 'x' || char(127))", "(chr(1) || 'x' || chr(127))"},
      {"\r\n", "(char(13) || char(10))", "(chr(13) || chr(10))"},
      {std::string_view("'\0", 2), "('''' || char(0))", "('''' || chr(0))"},
      {"na\xC3\xAFve \\ \"", "'na\xC3\xAFve \\ \"'", "'na\xC3\xAFve \\ \"'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(c.text, Dialect::kSqlite), c.sqlite);
    EXPECT_EQ(Text(c.text, Dialect::kPostgres), c.postgres);
  }
}

// A name that the shell prints: as it is when plain, otherwise in the
// quotes in which the shell expands and runs nothing.
TEST(SqlText, ShellTextIsPrintedAsItStands) {
  const struct {
    std::string_view name;
    const char* sqlite;
    const char* postgres;
  } cases[] = {
      {"path", "path", "path"},
      {"\xC4\x8D"
       "ern\xC3\xBD",
       "\xC4\x8D"
       "ern\xC3\xBD",
       "\xC4\x8D"
       "ern\xC3\xBD"},
      {"a-b+c", "a-b+c", "a-b+c"},
      {"`id`", "'`id`'", "'`id`'"},
      {":HOME", "':HOME'", "':HOME'"},
      {"\"q\"", "'\"q\"'", "'\"q\"'"},
      {"it's", "\"it's\"", "'it''s'"},
      {"a\\b\"c'", "\"a\\\\b\\\"c'\"", "'a\\\\b\"c'''"},
      {"-n", "'-n'", "'-n'"},
      {"", "''", "''"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShellText(c.name, Dialect::kSqlite), c.sqlite) << c.name;
    EXPECT_EQ(ShellText(c.name, Dialect::kPostgres), c.postgres) << c.name;
  }
}

}  // namespace
}  // namespace d2s
