#pragma once

#include <string_view>

#include "model/output.h"
#include "model/program.h"

namespace d2s {

// Reads a schema, entries `name(column, column, ...)`, appending one base
// table per entry to `program`. Lines count from 0 in messages. Syntax errors
// go to `output` and reading goes on.
void ReadDatabase(Program& program, std::string_view bytes, TranslatorOutput& output);

// Reads a rules file into `program`: its clauses with their literals, one
// table per new head predicate, and the column names that the first rule
// with a body of each new predicate gives it. Lines count from 1. Syntax
// errors go to `output` and reading goes on.
void ReadQueries(Program& program, std::string_view bytes, TranslatorOutput& output);

}  // namespace d2s
