#pragma once

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "analysis/analysed_program.h"
#include "analysis/magic.h"
#include "engine/answers.h"
#include "engine/evaluator.h"
#include "model/facts.h"
#include "model/output.h"

namespace d2s {

// Half the physical memory, in bytes (0 when the system does not tell it).
std::int64_t DefaultMaxMemory();

// Where a run gets its data and what it prints.
struct RunOptions {
  // An SQLite database file that holds the schema's tables, opened
  // read-only; empty: an in-memory database whose tables start empty.
  std::string database;
  // The predicates to print, in any order; empty: every derived predicate.
  std::vector<std::string> queries;
  // The atoms among `queries` (IsQueryAtom), in their order, as the
  // command line read them (ReadQueryAtom) in the syntax of its program;
  // empty, or read in another syntax: the translator reads them.
  std::vector<QueryAtom> atoms;
  // Predicates printed under another name, {the predicate, the name}: when
  // there are any, they print in this order after the queried base tables,
  // and no other derived predicate prints.
  std::vector<std::pair<std::string, std::string>> printedAs;
  // Told now and then, while a run takes time, how far it got.
  Progress progress;
  // Set from another thread, ends the run where it is (a RunStopped);
  // null: the run goes to its end.
  const std::atomic<bool>* stop = nullptr;
  // The bound of the memory that SQLite may hold during the run, in bytes
  // (0: none). Past it the run ends with a MemoryBoundError. SQLite's heap
  // limit is the process's: one run at a time may have a bound.
  std::int64_t maxMemory = DefaultMaxMemory();
  // The files of facts of base relations, whose rows are added to those of
  // the database and the program (null: none).
  const std::vector<FactsInput>* facts = nullptr;
  // How the answers are written; with `answerFiles` each relation apart
  // (TranslatorOutput::BeginRelation), in the form of a file of facts.
  AnswerFormat format = AnswerFormat::kFacts;
  bool answerFiles = false;
};

// The end of a run that reached its memory bound (RunOptions::maxMemory),
// with where it was: "the run stopped at --max-memory 64 MiB: stratum 1 of
// 1 (n), round 1234, 1234 rows".
class MemoryBoundError : public std::runtime_error {
 public:
  MemoryBoundError(std::int64_t bound, const RunPlace& place);
  const RunPlace& place() const { return place_; }

 private:
  RunPlace place_;
};

// The end of a run that was told to stop (RunOptions::stop): no answer
// was given, and nothing failed.
class RunStopped : public std::runtime_error {
 public:
  RunStopped() : std::runtime_error("the run was stopped") {}
};

// A number of bytes as a person reads it: whole in a binary unit when it
// is ("64 MiB", "1536 MiB", "100 B"), else "11.5 GiB".
std::string SizeText(std::int64_t bytes);

// Evaluates a program that passed the checks for a run on SQLite: the
// facts of schema tables are added to the database's tables (copies of
// them: the file is not changed), then every stratum of derived predicates
// that the queries need is computed in order. Each answer is one line
// through `output`: `pred(a, 1).`, the queried base tables first, then the
// predicates in the order of their strata, each one's rows sorted. A
// database that cannot be opened or used, or a table of it with another
// number of columns than the schema gives it, ends the run with an IoError
// that names the file; the memory bound, with a MemoryBoundError; a stop,
// with a RunStopped.
void RunProgram(const AnalysedProgram& analysed, const RunOptions& options,
                TranslatorOutput& output);

// The names among `queries` that name no predicate of the program (in
// Windows-1250 as written, or in UTF-8).
std::vector<std::string> UnknownQueries(const AnalysedProgram& analysed,
                                        const std::vector<std::string>& queries);

}  // namespace d2s
