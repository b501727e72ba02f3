#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/program.h"

namespace d2s {

// What the dialect writers know of each predicate of a program.
struct Predicate {
  NameId name = kEmptyName;
  bool schema = false;                 // a base table
  std::int32_t table = -1;             // its index in Program::tables
  std::uint32_t arity = 0;             // the schema's columns, or the first head's arguments
  std::int64_t firstClause = -1;       // the first clause with this head
  std::vector<std::uint32_t> clauses;  // every clause with this head, in file order
  std::vector<std::string> columns;    // a view's column names (no quotes)
};

// Derived predicates that are computed together.
struct Stratum {
  std::vector<std::uint32_t> predicates;  // indexes into Predicates::all()
  // More than one predicate, or one whose rules read it.
  bool recursive = false;
};

// The predicates of a program, found by name.
class Predicates {
 public:
  explicit Predicates(const Program& program);

  // The predicate named `name`, or null when it is neither a schema table nor
  // the head of a clause.
  const Predicate* Find(NameId name) const {
    return name < byName_.size() && byName_[name] >= 0
               ? &all_[static_cast<std::size_t>(byName_[name])]
               : nullptr;
  }
  Predicate* Find(NameId name) {
    return name < byName_.size() && byName_[name] >= 0
               ? &all_[static_cast<std::size_t>(byName_[name])]
               : nullptr;
  }
  std::vector<Predicate>& all() { return all_; }
  const std::vector<Predicate>& all() const { return all_; }

  // The derived predicates in strata: each stratum is one predicate, or the
  // predicates that read each other in a cycle, and comes after every
  // stratum its rules read; ties go in the order of the first clause, and
  // so do the predicates of one stratum.
  std::vector<Stratum> Strata(const Program& program) const;

 private:
  std::vector<Predicate> all_;
  std::vector<std::int32_t> byName_;
};

// Calls `visit(literal)` for every atom literal of a clause's body, plain
// or negated, also inside a SUBTOTAL.
template <typename Visit>
void ForEachAtom(const Program& program, const Clause& clause, Visit visit) {
  for (std::uint32_t i = clause.firstLiteral; i < program.LiteralEnd(clause); ++i) {
    const Literal& literal = program.literals[i];
    if (literal.kind == LiteralKind::kAtom || literal.kind == LiteralKind::kNegatedAtom) {
      visit(literal);
    }
  }
}

}  // namespace d2s
