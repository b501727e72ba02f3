#pragma once

#include <vector>

#include "analysis/analysed_program.h"
#include "model/facts.h"
#include "model/output.h"
#include "sql/dialect.h"

namespace d2s {

// How a script keeps the derived predicates.
struct ScriptOptions {
  // Each derived predicate as a table filled once, in dependency order (a
  // snapshot of the answers), instead of a view that is computed whenever
  // it is read.
  bool materialize = false;
  // The files of facts of base relations, whose rows the script inserts as
  // it inserts the program's facts (null: none).
  const std::vector<FactsInput>* facts = nullptr;
  // CREATE TABLE IF NOT EXISTS for the base tables of the classic pair too
  // (a program file's script always has them).
  bool createTables = false;
  // The views (or tables) are TEMP ones, gone with the connection.
  bool temporary = false;
  // Plain SQL for any client: no command of the engine's shell (.print of
  // sqlite3, \qecho of psql) before each query of the answers.
  bool sqlOnly = false;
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
