#pragma once

#include "model/output.h"
#include "model/program.h"

namespace d2s {

// The view output: per head predicate, in the order of its first rule, one
// CREATE VIEW whose body is the SELECT of each of its rules with UNION between
// them, then a query of the view. Facts are left out. The program is only
// read: writing it twice gives the same lines twice.
void WriteViews(const Program& program, TranslatorOutput& output);

}  // namespace d2s
