#pragma once

#include <cstdint>
#include <vector>

#include "plan/plan.h"

namespace d2s {

// A rule of a recursive computation that reads two or more of the
// relations that grow from round to round, written as two joins through a
// relation of its own: `part` joins the scans of one side (all of the
// growing scans but `peeled`, and the other scans joined to them) into the
// rows of an auxiliary relation, which hold the values that the rest of
// the rule reads; `rest` joins those rows (its scan 0) to `peeled` and the
// scans joined only through it, with the rule's head. A round that adds
// rows to `peeled` then joins them to the kept rows of `auxiliary`, through
// its index, instead of joining them again to every scan of the other side.
struct SplitPlan {
  RulePlan part;
  RulePlan rest;
  std::uint32_t width = 0;  // the columns of the auxiliary relation

  // Names the auxiliary relation: the head of `part`, the scan 0 of `rest`.
  void Name(PredicateId auxiliary) {
    part.head = auxiliary;
    rest.scans[0].predicate = auxiliary;
  }
};

// The scan to peel off `plan`, or kNone: the plan is of no form that
// splits (fewer than three scans or two growing ones, a SUBTOTAL, an
// aggregate or a computed value, a scan of no other growing one's side).
// `growing` tells per scan whether it reads a growing relation. The last
// growing scan whose removal leaves the other growing ones joined to each
// other is peeled.
std::uint32_t ScanToPeel(const RulePlan& plan, const std::vector<bool>& growing);

// Splits `plan` at scan `peeled` (as ScanToPeel gives it) into `split`;
// false when the rest of the rule would read none of the part's values.
bool SplitRule(const RulePlan& plan, const std::vector<bool>& growing, std::uint32_t peeled,
               SplitPlan& split);

}  // namespace d2s
