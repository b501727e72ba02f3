#pragma once

#include "analysis/analysed_program.h"
#include "model/output.h"
#include "sql/dialect.h"

namespace d2s {

// How a script keeps the derived predicates.
struct ScriptOptions {
  // Each derived predicate as a table filled once, in dependency order (a
  // snapshot of the answers), instead of a view that is computed whenever
  // it is read.
  bool materialize = false;
};

// Writes a script that runs unchanged on the engine of `dialect`: INSERTs for
// the facts of schema tables, then one CREATE VIEW per derived predicate,
// each after the views it reads, then a query of each view. The program must
// have passed the checks for a script. With `options.materialize`, a table
// filled by an INSERT (SQLite) or CREATE TABLE AS (PostgreSQL) in place of
// each view.
void WriteScript(const AnalysedProgram& analysed, Dialect dialect, TranslatorOutput& output,
                 const ScriptOptions& options = {});

}  // namespace d2s
