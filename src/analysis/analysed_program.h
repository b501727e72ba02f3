#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "model/pod_vector.h"
#include "model/program.h"

namespace d2s {

// A predicate's number in its analysed program.
using PredicateId = std::uint32_t;
inline constexpr std::uint32_t kNone = ~std::uint32_t{0};

// A relation of a program: a table of the schema, or a predicate that heads
// a clause.
struct Predicate {
  NameId name = kEmptyName;
  bool base = false;                  // a table of the schema
  std::int32_t table = -1;            // a base table's index in Program::tables
  std::uint32_t arity = 0;            // the schema's columns, or the first clause's head arguments
  std::uint32_t firstClause = kNone;  // the first clause it heads
  std::uint32_t stratum = kNone;      // a derived predicate's stratum
  // Where its clauses and column names are kept (AnalysedProgram).
  std::uint32_t clausesBegin = 0;
  std::uint32_t clauseCount = 0;
  std::uint32_t columnsBegin = 0;
};

// Derived predicates that are computed together: one predicate, or the
// predicates that read each other in a cycle.
struct Stratum {
  std::uint32_t begin = 0;  // its predicates in AnalysedProgram::PredicatesOf
  std::uint32_t count = 0;
  // More than one predicate, or one whose rules read it.
  bool recursive = false;
};

// The name of a column of a predicate as scripts write it: `name`, or when
// that is empty "c" and `number`.
struct ColumnName {
  std::string_view name;
  std::uint32_t number = 0;
};

// What the checks found wrong with a program; each kind is one message.
// `Finding::value` holds what some of them need besides a place and a name.
enum class FindingKind : std::uint8_t {
  kHeadWithoutBody,        // a head followed by neither "." nor ":-"
  kRuleForBaseTable,       // a rule whose head is a table of the schema
  kHeadArity,              // value: the number of the head's arguments
  kVariableInFact,         // a variable (or "_") as an argument of a fact
  kUnknownPredicate,       // an atom of a predicate that nothing defines
  kAtomArity,              // value: the number of the atom's arguments
  kNoComparisonOperator,   // a comparison of no operator < <= = => >
  kSubtotalOfNoAtom,       // a SUBTOTAL of something other than an atom
  kAnonymousInHead,        // "_" in the head
  kAnonymousInComparison,  // "_" in a comparison
  kGroupItemNotInside,     // a group item that is no variable of the atom
  kSourceNotInside,        // an aggregated value that is no variable of it
  kBadTarget,              // a result that is no variable, or one of the atom's
  kUsedOutsideSubtotal,    // value: the line where the variable stands inside
  kOnlyInNegations,        // a variable of several negated atoms only
  kUnbound,                // a variable that no positive literal binds
  kCycleThroughNegation,   // value: the stratum
  kCycleThroughSubtotal,   // value: the stratum
  kMutualRecursion,        // value: the stratum; only a script refuses it
  kNonLinearRecursion,     // value: the stratum; only a script refuses it
};

// One problem: where it is (`at.at`), the name it is about (`at.text`), and
// for some kinds a number.
struct Finding {
  Arg at;
  std::uint32_t value = 0;
  FindingKind kind = FindingKind::kUnbound;
};

// A program read and analysed once, for the script writers and the engine:
// its predicates, their strata in dependency order, where each variable of
// each rule is bound, the column names of each predicate, and what the
// checks found. Made by Analyse; read-only afterwards. The program must
// outlive it.
class AnalysedProgram {
 public:
  const Program& program() const { return *program_; }

  // Tables of the schema in schema order (one per name), then the
  // predicates that clauses head, in order of their first clause.
  std::span<const Predicate> predicates() const { return predicates_; }
  const Predicate& predicate(PredicateId id) const { return predicates_[id]; }
  // The predicate named `name`, or kNone.
  PredicateId Find(NameId name) const { return name < byName_.size() ? byName_[name] : kNone; }
  // The clauses that a predicate heads, in file order.
  std::span<const std::uint32_t> ClausesOf(const Predicate& p) const {
    return {clauses_.data() + p.clausesBegin, p.clauseCount};
  }

  // The derived predicates in strata: each stratum comes after every
  // stratum its rules read; ties go in the order of the first clause, and
  // so do the predicates of one stratum.
  std::span<const Stratum> strata() const { return strata_; }
  std::span<const PredicateId> PredicatesOf(const Stratum& stratum) const {
    return {strataPredicates_.data() + stratum.begin, stratum.count};
  }

  // The variables of rule `clause` (an index into Program::clauses) that a
  // plain atom or a SUBTOTAL binds, in the order they first stand in the
  // rule: each as the argument (an index into Program::args) that binds it,
  // its first place in a plain atom or as a group item or result of a
  // SUBTOTAL, in the order of the body. A variable that nothing binds is
  // free in the one negated atom or SUBTOTAL it stands in (or a finding).
  std::span<const std::uint32_t> BindingsOf(std::uint32_t clause) const;

  // The name of column `position` of a predicate: a base table's own; a
  // derived predicate's is that of the column that its first rule binds
  // the head argument to, when that is a plain identifier, not "c" and
  // digits, and no other column of the head gets it in any letter case;
  // otherwise "c" and the position from 1. A predicate without arguments
  // has the one column "holds".
  ColumnName Column(PredicateId predicate, std::uint32_t position) const;
  // The same as a name of the program; kEmptyName when it is numbered.
  NameId ColumnId(PredicateId predicate, std::uint32_t position) const;

  // The problems of the clauses in the order of the file, and those of the
  // recursive strata in the order of the file; none: the program has a
  // meaning as SQL.
  std::span<const Finding> findings() const { return {findings_.data(), findings_.size()}; }
  std::span<const Finding> cycleFindings() const { return cycleFindings_; }

 private:
  friend class Analyser;

  const Program* program_ = nullptr;
  // The arrays that grow with the program grow by realloc, which keeps a
  // large one from being held twice while it grows.
  std::vector<Predicate> predicates_;
  std::vector<PredicateId> byName_;
  PodVector<std::uint32_t> clauses_;
  std::vector<Stratum> strata_;
  std::vector<PredicateId> strataPredicates_;
  // The rules that bind a variable, in clause order, each with where its
  // bindings begin.
  struct Rule {
    std::uint32_t clause;
    std::uint32_t bindingsBegin;
  };
  PodVector<Rule> rules_;
  PodVector<std::uint32_t> bindings_;
  // Derived predicates' column names; kEmptyName: "c" and the position.
  std::vector<NameId> columns_;
  PodVector<Finding> findings_;
  std::vector<Finding> cycleFindings_;
};

// Analyses `program`, which must outlive the result.
AnalysedProgram Analyse(const Program& program);

}  // namespace d2s
