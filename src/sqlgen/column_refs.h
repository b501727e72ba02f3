#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"

namespace d2s {

// Column references of one rule: an atom's alias, ".", and the name of the
// column at a position of the atom's table. Each atom's table is looked up
// once, when the references of a rule are first needed.
class ColumnRefs {
 public:
  ColumnRefs(const NamedList<Ttable>& tables, const Tquery& query)
      : tables_(tables), query_(query) {
    tableOfAtom_.reserve(query.atoms.size());
    for (const Ttable& atom : query.atoms)
      tableOfAtom_.push_back(tables.IndexOf(atom.name.view()));
  }

  // The term named `text` when some atom binds it, else null.
  const Tterm* BoundTerm(std::string_view text) const {
    const std::int32_t index = query_.terms.IndexOf(text);
    if (index < 0) return nullptr;
    const Tterm& term = query_.terms[static_cast<std::size_t>(index)];
    return term.table.empty() ? nullptr : &term;
  }

  // Where the term is bound; a term that no atom binds stands for itself.
  std::string Of(const Tterm& term) const {
    if (term.table.empty()) return term.name.str();
    const std::int32_t atom = query_.atoms.IndexOf(term.table.view());
    if (atom < 0) return Join({}, ColumnName(tables_, term.table.view(), term.column));
    return AtPosition(static_cast<std::size_t>(atom), term.column);
  }

  // The reference to the column at `position` of atom number `atom`.
  std::string AtPosition(std::size_t atom, std::int32_t position) const {
    return Join(query_.atoms[atom].alias.view(), ColumnOf(atom, position));
  }

  // The name of the column at `position` of the table of atom number `atom`.
  std::string_view ColumnOf(std::size_t atom, std::int32_t position) const {
    const std::int32_t table = tableOfAtom_[atom];
    if (table < 0) return {};
    return ColumnNameAt(tables_[static_cast<std::size_t>(table)], position);
  }

 private:
  static std::string Join(std::string_view alias, std::string_view column) {
    std::string ref;
    ref.reserve(alias.size() + 1 + column.size());
    ref += alias;
    ref += '.';
    ref += column;
    return ref;
  }

  const NamedList<Ttable>& tables_;
  const Tquery& query_;
  std::vector<std::int32_t> tableOfAtom_;
};

}  // namespace d2s
