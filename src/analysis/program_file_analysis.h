#pragma once

#include <span>

#include "analysis/analysed_program.h"
#include "model/output.h"

namespace d2s {

// Analyses a program file's rules into `result` (which Analyse calls for a
// program file).
void AnalyseProgramFile(const Program& program, AnalysedProgram& result);

// What a checked program file is for: each refuses its own.
enum class FileTarget : std::uint8_t { kSqliteScript, kPostgresScript, kRun };

// Reports the problems of a program file through `output`, each with its
// place, its line and a caret: the errors that keep `target` from being
// made, and the warnings. True when there was no error.
// `more`: problems found after the analysis, reported among its own in the
// order of their places.
bool ReportProblems(const AnalysedProgram& analysed, TranslatorOutput& output, FileTarget target,
                    std::span<const ProgramProblem> more = {});

// Whether the analysis found a problem that keeps `target` from being made.
bool Refuses(const AnalysedProgram& analysed, FileTarget target);

}  // namespace d2s
