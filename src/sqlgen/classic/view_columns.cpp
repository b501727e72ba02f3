/*
 * Names the columns of every table once, in the constructor, and answers lookups from the result.
 * A name is held as a 32-bit id, either one of the program's own or, with the top bit set, an
 * index to a composed text. Clauses are walked in file order, so a column taken from another
 * derived table has a name only if that table was named earlier.
 */
#include "sqlgen/classic/view_columns.h"

#include "sqlgen/classic/merged_rule.h"

namespace d2s {

namespace {

// Program ids and kEmptyName must stay below this bit, because Text tests it first.
constexpr std::uint32_t kComposed = 1u << 31;

}  // namespace

ViewColumns::ViewColumns(const Program& program)
    : program_(program),
      firsts_(program.tables.size(), 0),
      counts_(program.tables.size(), 0),
      named_(program.tables.size(), false) {
  for (std::size_t t = 0; t < program.tables.size(); ++t) {
    named_[t] = !program.tables[t].derived;
    if (named_[t]) counts_[t] = program.tables[t].columnCount;
  }
  MergedRule merged;
  for (const Clause& clause : program.clauses) {
    if (clause.kind != ClauseKind::kRule) continue;
    const std::int32_t table = program.TableOf(clause.head.text);
    // Schema tables start out named and NameColumns sets the flag, so only a head's first rule
    // passes.
    if (table < 0 || named_[static_cast<std::size_t>(table)]) continue;
    NameColumns(static_cast<std::size_t>(table), clause, merged);
  }
}

void ViewColumns::NameColumns(std::size_t table, const Clause& rule, MergedRule& merged) {
  merged.Merge(program_, rule);
  firsts_[table] = static_cast<std::uint32_t>(names_.size());
  // Each name is the table's as soon as it is made: a later head argument
  // bound to this very predicate sees the columns named so far.
  for (const MergedTerm& term : merged.terms) {
    if (!term.inHead) continue;
    const std::int32_t source = program_.TableOf(term.table);
    const std::uint32_t entry =
        source < 0 ? kEmptyName : Id(static_cast<std::size_t>(source), term.column);
    if (term.isAggregate) {
      std::string name(AggregateName(term.function));
      name += '(';
      name += Text(entry);
      name += ')';
      // A repeated name keeps its first id. The view stored below stays valid because the map does
      // not move its keys when it grows.
      const auto [at, fresh] = composedIds_.emplace(
          std::move(name), kComposed | static_cast<std::uint32_t>(composed_.size()));
      if (fresh) composed_.push_back(at->first);
      names_.push_back(at->second);
    } else {
      names_.push_back(entry);
    }
    // Counting inside the loop lets Id see this table's earlier columns: after two names, column 1
    // resolves and column 2 gives kEmptyName.
    ++counts_[table];
  }
  named_[table] = true;
}

std::uint32_t ViewColumns::Id(std::size_t table, std::int64_t column) const {
  if (!program_.tables[table].derived) return program_.ColumnAt(table, column);
  // The count is 0 until a derived table is named, so `firsts_` is not used before it is set.
  if (column < 0 || column >= counts_[table]) return kEmptyName;
  return names_[firsts_[table] + static_cast<std::uint32_t>(column)];
}

std::string_view ViewColumns::Text(std::uint32_t entry) const {
  if ((entry & kComposed) != 0) return composed_[entry & ~kComposed];
  return program_.Text(entry);
}

std::string_view ViewColumns::Name(NameId table, std::int64_t column) const {
  const std::int32_t index = program_.TableOf(table);
  return index < 0 ? std::string_view() : Name(static_cast<std::size_t>(index), column);
}

}  // namespace d2s
