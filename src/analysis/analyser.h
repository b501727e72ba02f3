#pragma once

// The steps of Analyse, shared by its source files.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "analysis/analysed_program.h"
#include "analysis/uses.h"
#include "model/name_map.h"

namespace d2s {

// The derived predicates that each predicate reads, in one array: those of
// predicate p are to[begin[p]] up to to[begin[p + 1]].
struct ReadEdges {
  PodVector<std::uint32_t> begin;  // one more than the predicates
  PodVector<std::uint32_t> to;
};

// Groups the derived predicates of `result` into strata and orders them,
// from the derived predicates that each predicate reads (`reads`, by
// predicate).
void OrderStrata(ReadEdges reads, AnalysedProgram& result);
void OrderStrata(std::vector<std::vector<std::uint32_t>> reads, AnalysedProgram& result);

// Lists each predicate's clauses in `clauses`, each predicate's in the
// order of the file, from its clauseCount (which it sets again): a counting
// sort. `predicateOf(c)` is the predicate that clause c heads, or kNone.
template <typename PredicateOf>
void GroupClauses(std::vector<Predicate>& predicates, PodVector<std::uint32_t>& clauses,
                  std::uint32_t count, PredicateOf predicateOf) {
  std::uint32_t begin = 0;
  for (Predicate& p : predicates) {
    p.clausesBegin = begin;
    begin += p.clauseCount;
    p.clauseCount = 0;
  }
  clauses.resize(begin);
  for (std::uint32_t c = 0; c < count; ++c) {
    const PredicateId id = predicateOf(c);
    if (id == kNone) continue;
    Predicate& p = predicates[id];
    clauses[p.clausesBegin + p.clauseCount++] = c;
  }
}

// How a rule reads a relation, as the checks of recursion tell it.
enum class AtomRead : std::uint8_t {
  kPlain,       // a plain atom of the rule's body
  kNegated,     // a negated atom
  kAggregated,  // an atom that a SUBTOTAL or an aggregate reads
};

// The problems of the recursive strata of `result`, in the order of the
// file: a cycle through a negation or an aggregate, which has no meaning;
// and, which only a script refuses, a mutual recursion (told where
// `mutualAt(stratum, firstReader)` says, from the first clause of the
// stratum that reads it) or a rule that reads its own predicate twice.
// `readsOf(clause, visit)` calls `visit(how, at, name)` for each atom of
// the clause, in its order.
template <typename ReadsOf, typename MutualAt>
std::vector<Finding> CheckCycles(const AnalysedProgram& result, ReadsOf&& readsOf,
                                 MutualAt&& mutualAt) {
  std::vector<Finding> found;
  const auto strata = result.strata();
  for (std::uint32_t s = 0; s < strata.size(); ++s) {
    const Stratum& stratum = strata[s];
    if (!stratum.recursive) continue;
    bool stratified = true;
    bool readTwice = false;
    Finding secondRead;
    std::uint32_t firstReader = kNone;
    for (const PredicateId p : result.PredicatesOf(stratum)) {
      for (const std::uint32_t c : result.ClausesOf(result.predicate(p))) {
        std::uint32_t reads = 0;
        readsOf(c, [&](AtomRead how, std::uint32_t at, NameId name) {
          const PredicateId q = result.Find(name);
          if (q == kNone || result.predicate(q).stratum != s) return;
          switch (how) {
            case AtomRead::kPlain:
              if (++reads == 2 && !readTwice) {
                readTwice = true;
                secondRead = Finding{at, name, s, FindingKind::kNonLinearRecursion};
              }
              return;
            case AtomRead::kNegated:
              found.push_back(Finding{at, name, s, FindingKind::kCycleThroughNegation});
              stratified = false;
              return;
            case AtomRead::kAggregated:
              found.push_back(Finding{at, name, s, FindingKind::kCycleThroughAggregate});
              stratified = false;
              return;
          }
        });
        if (reads > 0) firstReader = std::min(firstReader, c);
      }
    }
    if (!stratified) continue;
    if (stratum.count > 1) {
      found.push_back(mutualAt(s, firstReader));
    } else if (readTwice) {
      found.push_back(secondRead);
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Finding& a, const Finding& b) { return a.at < b.at; });
  return found;
}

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
    result_.findings_.push_back(Finding{at.at, at.text, value, kind});
  }

  // predicates.cpp
  void FindPredicates();
  // strata.cpp
  void MakeStrata();
  // checks.cpp
  void CheckClause(const Clause& clause);
  // A name that SQLite keeps for itself, at the first place of its
  // predicate.
  void CheckName(const Arg& name);
  // The problems of the recursive strata, in the order of the file.
  std::vector<Finding> CheckRecursion();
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
  // The predicates whose name SQLite keeps, until they are reported.
  std::vector<bool> reserved_;
};

}  // namespace d2s
