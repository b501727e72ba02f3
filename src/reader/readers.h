#pragma once

#include <string>
#include <string_view>

#include "model/output.h"
#include "model/program.h"

namespace d2s {

// Reads a schema, entries `name(column, column, ...)`, appending one base
// table per entry to `program`. Lines count from 0 in messages, which name
// the file `fileName`. Syntax errors go to `output` and reading goes on.
void ReadDatabase(Program& program, std::string_view bytes, TranslatorOutput& output,
                  std::string_view fileName = {});

// Reads a rules file into `program`: its clauses with their literals, one
// table per new head predicate, and the column names that the first rule
// with a body of each new predicate gives it. Lines count from 1 in
// messages, which name the file `fileName`. Syntax errors go to `output`
// and reading goes on.
void ReadQueries(Program& program, std::string_view bytes, TranslatorOutput& output,
                 std::string_view fileName = {});
// The same, each clause lowered into a rule once read (LowerLastClause):
// for a script or a run, which read no clause as written.
void ReadLoweredQueries(Program& program, std::string_view bytes, TranslatorOutput& output,
                        std::string_view fileName = {});

// Lowers the clauses of a classic program, once read, into rules of the
// one representation (Program::rules, body, exprs, operands), which the
// analysis and everything after it read. The clauses as written are given
// back: the view writer, which reads them, runs without the lowering.
void LowerClassic(Program& program);

// How many arguments, literals and items the clauses as written hold.
struct ClassicSizes {
  std::size_t args = 0;
  std::size_t literals = 0;
  std::size_t items = 0;
};

// Lowers the last clause of `program` into a rule, as LowerClassic does,
// and gives back what it took of the clauses as written (those from
// `before` on): a rules file read for a script or a run holds one clause as
// written at a time.
void LowerLastClause(Program& program, const ClassicSizes& before);

}  // namespace d2s

namespace d2s {

// Reads the query atom of --query (`name(argument, ...)`, a "." at the end
// or not) with the reader of `syntax` into `atom`, which must be empty: one
// fact (a program file's: one fact rule) whose arguments are constants,
// variables or "_". Returns what is wrong with it in one line, or nothing.
std::string ReadQueryAtom(Program& atom, std::string_view text, Syntax syntax);

// Whether a --query names a predicate (NAME) or gives an atom.
bool IsQueryAtom(std::string_view query);

}  // namespace d2s
