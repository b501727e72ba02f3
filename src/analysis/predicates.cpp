// The predicate table: every table of the schema and every head, with the
// clauses of each.

#include "analysis/analyser.h"

namespace d2s {

void Analyser::FindPredicates() {
  auto& predicates = result_.predicates_;
  auto& byName = result_.byName_;
  byName.assign(program_.names.size(), kNone);
  auto add = [&](NameId name) -> Predicate& {
    if (byName[name] == kNone) {
      byName[name] = static_cast<PredicateId>(predicates.size());
      predicates.emplace_back().name = name;
    }
    return predicates[byName[name]];
  };
  for (std::size_t t = 0; t < program_.tables.size(); ++t) {
    const Table& table = program_.tables[t];
    if (table.derived) continue;
    Predicate& p = add(table.name);
    p.base = true;
    p.table = static_cast<std::int32_t>(t);
    p.arity = table.columnCount;
  }
  const auto clauseCount = static_cast<std::uint32_t>(program_.clauses.size());
  for (std::uint32_t c = 0; c < clauseCount; ++c) {
    const Clause& clause = program_.clauses[c];
    Predicate& p = add(clause.head.text);
    if (p.firstClause == kNone) {
      p.firstClause = c;
      if (!p.base) p.arity = static_cast<std::uint32_t>(program_.HeadArgsOf(clause).size());
    }
    ++p.clauseCount;
  }
  // The clauses grouped by predicate, each group in file order.
  GroupClauses(predicates, result_.clauses_, clauseCount,
               [&](std::uint32_t c) { return byName[program_.clauses[c].head.text]; });
}

}  // namespace d2s
