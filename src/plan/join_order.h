#pragma once

#include <cstdint>
#include <vector>

#include "plan/plan.h"

namespace d2s {

// The scans of `plan` in an order to read them: scan `first`, then breadth
// first each scan that shares a variable with one before, the others in the
// order of the body (each starting a new breadth-first walk).
std::vector<std::uint32_t> JoinOrder(const RulePlan& plan, std::uint32_t first);

}  // namespace d2s
