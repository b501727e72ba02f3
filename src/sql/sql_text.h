#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/facts.h"
#include "model/program.h"
#include "sql/dialect.h"

namespace d2s {

// Appends `name` as an SQL identifier: a plain lower-case name that is no
// keyword of SQLite or PostgreSQL as it stands, any other name in double
// quotes. Names in Windows-1250 are converted to UTF-8.
void AppendIdentifier(std::string& sql, std::string_view name,
                      Encoding encoding = Encoding::kWindows1250);

// Appends a UTF-8 text as an SQL string literal in single quotes; one that
// holds a control character (a line break, a tab, ...) as its pieces
// joined with the characters by their codes (char(10) on SQLite, chr(10) on
// PostgreSQL), so that no line of SQL holds a control character: the shells
// of both engines read a script line by line.
void AppendText(std::string& sql, std::string_view text, Dialect dialect);

// `text` (no control character) as one argument of a command of the
// engine's shell (.print of sqlite3, \qecho of psql) that the shell prints
// as it stands: as it is when it is a plain name, otherwise quoted so that
// the shell neither expands nor runs anything in it.
std::string ShellText(std::string_view text, Dialect dialect);

// Appends a constant of a program file: a text in quotes; a number as
// written; a float with a point, and on PostgreSQL as a double precision,
// not a numeric.
void AppendTypedConstant(std::string& sql, std::string_view text, ValueType type, Dialect dialect);

// Appends the SQL literal of a constant argument: an integer as a number
// (007 is 7), a decimal comma as a point, a quoted text or any other
// constant as a string in single quotes.
void AppendConstant(std::string& sql, std::string_view text, ArgKind kind);

// Appends a field of a file of facts read as `value` (ReadField): an
// integer, a float (of a program file's float column as a constant of that
// type), or a UTF-8 text in quotes.
void AppendFieldValue(std::string& sql, const FieldValue& value, const ValueType* type,
                      Dialect dialect);

// `name` (UTF-8) as an SQL identifier in double quotes, whatever it is.
std::string QuotedIdentifier(std::string_view name);

}  // namespace d2s
