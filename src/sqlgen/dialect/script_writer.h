#pragma once

#include <string_view>

#include "model/output.h"
#include "model/program.h"

namespace d2s {

enum class Dialect { kSqlite, kPostgres };

// What a checked program is for: a script, which holds linear recursion
// only, or a run, which evaluates any stratified recursion.
enum class CheckTarget { kScript, kRun };

// Checks that the program has a meaning as SQL: every variable bound, every
// predicate known and used with its number of arguments, recursion that
// can be stratified (and that `target` can evaluate), and SUBTOTAL
// variables kept inside. Each problem is reported through `output` as
// "<rulesFile>:<line>:<row>: <what>", in the order of the file. True when
// there is none.
bool CheckProgram(const Program& program, std::string_view rulesFile, TranslatorOutput& output,
                  CheckTarget target = CheckTarget::kScript);

// Writes a script that runs unchanged on the engine of `dialect`: INSERTs for
// the facts of schema tables, then one CREATE VIEW per derived predicate,
// each after the views it reads, then a query of each view. The program must
// have passed CheckProgram.
void WriteScript(const Program& program, Dialect dialect, TranslatorOutput& output);

}  // namespace d2s
