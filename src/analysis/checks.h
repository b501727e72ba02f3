#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "analysis/analysed_program.h"
#include "model/output.h"

namespace d2s {

// What a checked program is for: a script for SQLite or PostgreSQL, which
// holds linear recursion only, or a run on SQLite, which evaluates any
// stratified recursion.
enum class CheckTarget { kSqliteScript, kPostgresScript, kRun };

// "the recursion through 'p', 'q'": the predicates of a recursive stratum,
// as the messages about it begin.
std::string RecursionThrough(const AnalysedProgram& analysed, std::uint32_t stratum);

// Why a script refuses a recursion that a run evaluates.
inline constexpr std::string_view kScriptsOnly =
    ": a script holds only a predicate whose rules read it at most once each and no other "
    "predicate of its cycle; --run evaluates any recursion";

// Reports what the checks found, each problem as one message through
// `output`: "<rulesFile>:<line>:<row>: <what>", in the order of the file.
// A run leaves out the recursion that only a script refuses. True when
// nothing was reported: the program has a meaning as SQL for `target`.
bool ReportFindings(const AnalysedProgram& analysed, std::string_view rulesFile,
                    TranslatorOutput& output, CheckTarget target);

}  // namespace d2s
