#pragma once

#include <string>
#include <string_view>

#include "model/program.h"

namespace d2s {

// Appends `name` as an SQL identifier: a plain lower-case name that is no
// keyword of SQLite or PostgreSQL as it stands, any other name in double
// quotes. Names are converted from Windows-1250 to UTF-8.
void AppendIdentifier(std::string& sql, std::string_view name);

// Appends the SQL literal of a constant argument: an integer as a number
// (007 is 7), a decimal comma as a point, a quoted text or any other
// constant as a string in single quotes.
void AppendConstant(std::string& sql, std::string_view text, ArgKind kind);

// `name` (UTF-8) as an SQL identifier in double quotes, whatever it is.
std::string QuotedIdentifier(std::string_view name);

}  // namespace d2s
