#pragma once

// The steps of Analyse, shared by its source files.

#include <cstdint>
#include <vector>

#include "analysis/analysed_program.h"
#include "analysis/uses.h"
#include "model/name_map.h"

namespace d2s {

class Analyser {
 public:
  Analyser(const Program& program, AnalysedProgram& result) : program_(program), result_(result) {}

  void Run();

 private:
  std::string_view Text(NameId id) const { return program_.Text(id); }
  ArgKind Kind(const Arg& arg) const { return KindOf(Text(arg.text)); }
  const Predicate* PredicateOf(NameId name) const {
    const PredicateId id = result_.Find(name);
    return id == kNone ? nullptr : &result_.predicates_[id];
  }
  void Report(const Arg& at, FindingKind kind, std::uint32_t value = 0) {
    result_.findings_.push_back(Finding{at, value, kind});
  }

  // predicates.cpp
  void FindPredicates();
  // strata.cpp
  void MakeStrata();
  // checks.cpp
  void CheckClause(const Clause& clause);
  void CheckRecursion();
  // variables.cpp
  void AnalyseVariables(const Clause& clause);
  // columns.cpp
  void NameColumns();
  void NameHead(std::uint32_t rule, std::vector<NameId>& names);

  const Program& program_;
  AnalysedProgram& result_;

  // The working state of AnalyseVariables, reused from rule to rule.
  struct VariableUse {
    Use use;
    std::uint32_t variable;
    bool positive;  // a plain atom's, or a group item's or result that binds
  };
  std::vector<VariableUse> uses_;
  std::vector<VariableUse> grouped_;
  std::vector<std::uint32_t> usesBegin_;
  std::vector<std::uint32_t> cursor_;
  std::vector<std::uint32_t> outside_;
  std::vector<std::uint32_t> insideNames_;
  // The number of each variable of the rule at hand.
  NameMap variableOf_;
  // The first place of each variable in the atom of the SUBTOTAL at hand.
  NameMap insidePlaceOf_;
  std::vector<NameId> boundColumns_;
};

}  // namespace d2s
