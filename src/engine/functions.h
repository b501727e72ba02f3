#pragma once

#include "engine/database.h"

namespace d2s {

// Gives SQL on `db` what a run's SELECTs call besides SQLite's own:
// - `text REGEXP pattern`: whether a POSIX extended regular expression
//   matches all of the text;
// - `checked_integer(x)`: x, or an error "integer overflow" when x is a
//   float where integer arithmetic gave one (SQLite turns an integer that
//   overflows into a float).
void AddFunctions(Database& db);

}  // namespace d2s
