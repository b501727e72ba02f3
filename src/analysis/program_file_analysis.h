#pragma once

#include "analysis/analysed_program.h"

namespace d2s {

// Analyses a program file's rules into `result` (which Analyse calls for a
// program file).
void AnalyseProgramFile(const Program& program, AnalysedProgram& result);

}  // namespace d2s
