#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "plan/plan.h"

namespace d2s {

// The scans of `plan` in an order to read them: scan `first`, then breadth
// first each scan that shares a variable with one before, the others in the
// order of the body (each starting a new breadth-first walk).
std::vector<std::uint32_t> JoinOrder(const RulePlan& plan, std::uint32_t first);

// Which columns of an atom of `terms` a join reads through once the
// variables marked in `bound` have values: those of constants and of bound
// variables.
void JoinedColumns(std::span<const Term> terms, const std::vector<bool>& bound,
                   std::vector<bool>& joined);
// Marks the variables of `terms` as bound.
void Bind(std::span<const Term> terms, std::vector<bool>& bound);

}  // namespace d2s
