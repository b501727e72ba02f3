#pragma once

#include <vector>

#include "analysis/analysed_program.h"
#include "sql/dialect.h"

namespace d2s {

// The values of the rules of a program file (one that passed its checks)
// that the SQL of `dialect` cannot hold, as problems at their places: one
// higher than kMaxValueHeight, and one that nests deeper than the parser
// of `dialect` takes (DialectTraits::parserLevels: on SQLite
// kSqliteLevels). `checkIntegers`: as a run writes them (SelectForm).
std::vector<Finding> FindDeepValues(const AnalysedProgram& analysed, Dialect dialect,
                                    bool checkIntegers);

}  // namespace d2s
