// A translated rule as SQL: one Select line, or the three-line SELECT EXISTS
// form for a rule whose head has no arguments.

#include <algorithm>
#include <span>
#include <vector>

#include "model/tparser.h"
#include "sqlgen/column_refs.h"

namespace d2s {

namespace {

// Appends items to a text with a separator between any two of them.
class Joiner {
 public:
  Joiner(std::string& text, std::string_view separator) : text_(text), separator_(separator) {}
  // Starts the next item: writes the separator unless it is the first.
  std::string& Next() {
    if (any_) text_ += separator_;
    any_ = true;
    return text_;
  }
  bool any() const { return any_; }

 private:
  std::string& text_;
  std::string_view separator_;
  bool any_ = false;
};

void AppendCondition(std::string& text, const Twhere& where) {
  if (where.negated) text += " NOT(";
  text += ' ';
  text += where.left;
  text += ' ';
  text += where.op;
  text += ' ';
  text += where.right;
  text += ' ';
  if (where.negated) text += ')';
}

// The WHERE items joined by " AND ": at each atom's place, its conditions (a
// plain atom) or its NOT EXISTS group (a negated one); then the conditions
// that belong to no atom. A condition belongs to every atom whose name is
// its `table`.
std::string WherePart(const Tquery& query) {
  // (owning atom, condition) pairs, sorted: the conditions of one atom stand
  // together, in `wheres` order. A condition is filed under the last atom
  // that bears its `table` as name, -1 when none does.
  std::vector<std::pair<std::int32_t, std::size_t>> filed;
  filed.reserve(query.wheres.size());
  for (std::size_t w = 0; w < query.wheres.size(); ++w) {
    filed.emplace_back(query.atoms.IndexOf(query.wheres[w].table), w);
  }
  std::sort(filed.begin(), filed.end());
  auto conditionsOf = [&](std::int32_t atom) {
    const auto first =
        std::lower_bound(filed.begin(), filed.end(), std::pair(atom, std::size_t{0}));
    const auto last = std::lower_bound(first, filed.end(), std::pair(atom + 1, std::size_t{0}));
    return std::span(first, last);
  };

  std::string text;
  Joiner items(text, " AND ");
  for (const Ttable& atom : query.atoms) {
    const auto own = conditionsOf(query.atoms.IndexOf(atom.name.view()));
    if (atom.negated == kFalse32) {
      for (const auto& entry : own)
        AppendCondition(items.Next(), query.wheres[entry.second]);
      continue;
    }
    std::string& group = items.Next();
    group += " NOT EXISTS( SELECT * FROM ";
    group += atom.name.view();
    group += ' ';
    group += atom.alias.view();
    if (!own.empty()) {
      group += " WHERE";
      Joiner conditions(group, " AND ");
      for (const auto& entry : own)
        AppendCondition(conditions.Next(), query.wheres[entry.second]);
    }
    group += " )";
  }
  for (const auto& entry : conditionsOf(-1))
    AppendCondition(items.Next(), query.wheres[entry.second]);
  return text;
}

}  // namespace

void Tparser::RenderSelect(Tquery& query) {
  RenderSelect(query, ColumnRefs(tables, query));
}

void Tparser::RenderExists(Tquery& query) {
  RenderExists(query, ColumnRefs(tables, query));
}

void Tparser::RenderSelect(Tquery& query, const ColumnRefs& refs) {
  std::string line = "Select   ";

  Joiner selected(line, " , ");
  for (const Tterm& term : query.terms) {
    if (!term.inHead) continue;
    std::string& item = selected.Next();
    item += ' ';
    if (term.isAggregate) {
      item += term.func.view();
      item += '(';
      item += refs.Of(term);
      item += ')';
    } else {
      item += refs.Of(term);
    }
  }
  bool anyPlainAtom = false;
  for (const Ttable& atom : query.atoms)
    anyPlainAtom = anyPlainAtom || atom.negated == kFalse32;
  // With nothing to select but a table to select from, select everything.
  if (!selected.any() && anyPlainAtom) line += " *";

  line += "  FROM  ";
  Joiner from(line, " , ");
  for (const Ttable& atom : query.atoms) {
    if (atom.negated != kFalse32) continue;
    std::string& item = from.Next();
    item += ' ';
    item += atom.name.view();
    item += ' ';
    item += atom.alias.view();
  }

  const std::string where = WherePart(query);
  if (!where.empty()) {
    line += " WHERE ";
    line += where;
  }

  bool grouping = false;
  Joiner groupBy(line, " , ");
  for (const Tterm& term : query.terms) {
    if (!term.groupBy) continue;
    if (!grouping) line += " GROUP BY ";
    grouping = true;
    groupBy.Next() += ' ' + refs.Of(term);
  }

  line += ';';
  output_.AddLine(line);
}

void Tparser::RenderExists(Tquery& query, const ColumnRefs& refs) {
  // Every term that is no constant is selected, unless no plain atom binds
  // it: such a term exists only inside NOT EXISTS, or nowhere.
  for (Tterm& term : query.terms) {
    bool selectable = !term.isConst && !term.table.empty();
    if (selectable) {
      const std::int32_t atom = query.atoms.IndexOf(term.table.view());
      selectable = atom >= 0 && query.atoms[static_cast<std::size_t>(atom)].negated == kFalse32;
    }
    term.inHead = selectable;
  }
  output_.AddLine("SELECT EXISTS(");
  RenderSelect(query, refs);
  output_.AddLine(");");
}

}  // namespace d2s
