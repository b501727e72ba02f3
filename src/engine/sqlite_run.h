#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/output.h"
#include "model/program.h"

namespace d2s {

// Where a run gets its data and what it prints.
struct RunOptions {
  // An SQLite database file that holds the schema's tables, opened
  // read-only; empty: an in-memory database whose tables start empty.
  std::string database;
  // The predicates to print, in any order; empty: every derived predicate.
  std::vector<std::string> queries;
  // Told now and then, while a run takes time, how far it got: the stratum
  // (from 1) of how many, and the rows derived so far.
  std::function<void(std::size_t stratum, std::size_t strata, std::int64_t rows)> progress;
};

// Evaluates a program that passed CheckProgram for a run on SQLite: the
// facts of schema tables are added to the database's tables (copies of
// them: the file is not changed), then every stratum of derived predicates
// is computed in order, a recursive one by rounds in which each rule reads
// the rows that the last round added at one of its recursive atoms, until
// a round adds nothing. Each answer is one line through `output`:
// `pred(a, 1).`, the predicates in the order of their strata, each one's
// rows sorted. A database that cannot be opened or used, or a table of it
// with another number of columns than the schema gives it, ends the run
// with an IoError that names the file.
void RunProgram(const Program& program, const RunOptions& options, TranslatorOutput& output);

// The predicates that `queries` name that are not predicates of `program`.
std::vector<std::string> UnknownQueries(const Program& program,
                                        const std::vector<std::string>& queries);

}  // namespace d2s
