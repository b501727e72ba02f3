#pragma once

#include <string>
#include <string_view>

#include "model/records.h"

namespace d2s {

// Column references of one rule: an atom's alias, ".", and the name of the
// column at a position of the atom's table.
class ColumnRefs {
 public:
  ColumnRefs(const NamedList<Ttable>& tables, const Tquery& query)
      : tables_(tables), query_(query) {}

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
    std::string_view alias;
    if (atom >= 0) alias = query_.atoms[static_cast<std::size_t>(atom)].alias.view();
    return Join(alias, term.table.view(), term.column);
  }

  std::string AtPosition(const Ttable& atom, std::int32_t position) const {
    return Join(atom.alias.view(), atom.name.view(), position);
  }

 private:
  std::string Join(std::string_view alias, std::string_view table, std::int32_t column) const {
    std::string ref(alias);
    ref += '.';
    ref += ColumnName(tables_, table, column);
    return ref;
  }

  const NamedList<Ttable>& tables_;
  const Tquery& query_;
};

}  // namespace d2s
