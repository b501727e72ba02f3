#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "analysis/analysed_program.h"
#include "plan/plan.h"

namespace d2s {

// Makes the plans of a program file's rules that passed the checks. One
// planner serves many rules.
class RulePlanner {
 public:
  explicit RulePlanner(const AnalysedProgram& analysed) : analysed_(analysed) {}

  // The plan of rule `rule` (an index into Program::rules).
  void Plan(std::uint32_t rule, RulePlan& plan);

 private:
  // The literals of the rule (`scope` kNone) or of the aggregate `scope`
  // (whose subquery is `subquery`).
  void PlanScope(std::span<const BodyLiteral> literals, std::uint32_t scope, std::uint32_t subquery,
                 RulePlan& plan);
  Term TermOf(std::uint32_t expr) const;
  // Column `column` of scan `scan`, with its declared type.
  Value ColumnOf(const RulePlan& plan, std::uint32_t scan, std::uint32_t column) const;
  // The value of a term, computed from the values of the variables it
  // reads.
  Value ValueOf(std::uint32_t expr, RulePlan& plan);
  Value VariableValue(std::uint32_t variable, RulePlan& plan);
  // Whether a value can be missing: a division by zero, an aggregate of no
  // rows.
  bool MayBeNull(const Value& value, const RulePlan& plan) const;
  void AddNotNull(const Value& value, std::uint32_t subquery, RulePlan& plan);

  // The variables of a scope (kNone: the rule's own) in order, each as
  // (scope, variable).
  std::span<const std::pair<std::uint32_t, std::uint32_t>> VariablesOf(std::uint32_t scope) const;

  const AnalysedProgram& analysed_;
  std::span<const Binding> bindings_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> byScope_;
  std::vector<Value> values_;
  std::vector<bool> known_;
};

}  // namespace d2s
