#pragma once

#include <string_view>

#include "model/output.h"
#include "model/program.h"

namespace d2s {

enum class Dialect { kSqlite, kPostgres };

// Writes a script that runs unchanged on the engine of `dialect`: INSERTs for
// the facts of schema tables, then one CREATE VIEW per derived predicate,
// each after the views it reads, then a query of each view. The program must
// have passed CheckProgram.
void WriteScript(const Program& program, Dialect dialect, TranslatorOutput& output);

}  // namespace d2s
