#pragma once

#include "analysis/analysed_program.h"
#include "model/output.h"
#include "sql/dialect.h"

namespace d2s {

// Writes a script that runs unchanged on the engine of `dialect`: INSERTs for
// the facts of schema tables, then one CREATE VIEW per derived predicate,
// each after the views it reads, then a query of each view. The program must
// have passed the checks for a script.
void WriteScript(const AnalysedProgram& analysed, Dialect dialect, TranslatorOutput& output);

}  // namespace d2s
