#pragma once

#include <cstdint>
#include <vector>

#include "analysis/analysed_program.h"
#include "model/name_map.h"
#include "plan/plan.h"
#include "plan/rule_planner.h"

namespace d2s {

// Makes the plans of the clauses of an analysed program that passed the
// checks. One planner serves many clauses: its working state is reused.
class Planner {
 public:
  explicit Planner(const AnalysedProgram& analysed) : analysed_(analysed), rules_(analysed) {}

  // The plan of `clause` (an index into Program::clauses, or of a program
  // file into Program::rules): a rule, or a fact of a derived predicate.
  // `plan`'s buffers are reused.
  void Plan(std::uint32_t clause, RulePlan& plan);

 private:
  void PlanRule(const Clause& clause, RulePlan& plan);
  void AddScan(const Literal& literal, RulePlan& plan);
  void AddAggregation(const Literal& subtotal, RulePlan& plan);
  void AddAntiJoin(const Literal& atom, RulePlan& plan);
  // The atom of an anti-join or aggregation: its terms and conditions follow.
  InnerAtom BeginInnerAtom(const Literal& atom, RulePlan& plan);
  void EndInnerAtom(InnerAtom& inner, const RulePlan& plan);
  Term TermOf(const Arg& arg) const;
  // Binds the variable of `term` (argument `arg` of the program) at
  // `place`, or joins it to its binding there; a constant there is a
  // condition.
  void BindOrJoin(const Arg& arg, const Term& term, const Value& place, RulePlan& plan);
  // The value of a term where the rule compares or gives it.
  Value Operand(const Term& term) const;
  template <typename T>
  std::uint32_t IndexOf(const T& item) const {
    return analysed_.program().IndexOf(item);
  }

  const AnalysedProgram& analysed_;
  std::span<const std::uint32_t> bindings_;
  // The rule's variable of each name.
  NameMap variableOf_;
  // Where each variable is bound, once its scan is planned.
  std::vector<Value> bound_;
  // Each variable of the atom of an anti-join or aggregation that nothing
  // outside binds: its first place in the anti-join's atom, or the number
  // of its value in the aggregation (whose first place is in `distinct`).
  NameMap localOf_;
  std::vector<const Arg*> outputs_;
  RulePlanner rules_;
};

}  // namespace d2s
