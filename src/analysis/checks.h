#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "analysis/analysed_program.h"
#include "model/dialect.h"
#include "model/output.h"

namespace d2s {

// What a checked program is for: a script of a dialect, which holds linear
// recursion only, or a run on SQLite, which evaluates any stratified
// recursion.
struct CheckTarget {
  enum class Kind : std::uint8_t { kScript, kRun };
  Kind kind = Kind::kRun;
  Dialect dialect = Dialect::kSqlite;

  static constexpr CheckTarget Script(Dialect dialect) { return {Kind::kScript, dialect}; }
  static constexpr CheckTarget Run() { return {Kind::kRun, Dialect::kSqlite}; }
};

// "the recursion through 'p', 'q'": the predicates of a recursive stratum,
// as the messages about it begin.
std::string RecursionThrough(const AnalysedProgram& analysed, std::uint32_t stratum);

// Why a script refuses a recursion that a run evaluates.
inline constexpr std::string_view kScriptsOnly =
    ": a script holds only a predicate whose rules read it at most once each and no other "
    "predicate of its cycle; --run evaluates any recursion";

// Reports what the checks found through `output`, in the order of the
// file: the errors that keep `target` from being made, and the warnings.
// A finding of the classic pair is one line, "<rulesFile>:<line>:<row>:
// <what>"; one of a program file shows its place, its line and a caret.
// `more`: findings made after the analysis, reported among its own in the
// order of their places. True when there was no error: the program has a
// meaning as SQL for `target`.
bool ReportFindings(const AnalysedProgram& analysed, TranslatorOutput& output, CheckTarget target,
                    std::string_view rulesFile = {}, std::span<const Finding> more = {});

// Whether the analysis found a problem that keeps `target` from being made.
bool Refuses(const AnalysedProgram& analysed, CheckTarget target);

}  // namespace d2s
