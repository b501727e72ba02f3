// A translated rule as SQL: one Select line, or the three-line SELECT EXISTS
// form for a rule whose head has no arguments.

#include <unordered_map>
#include <vector>

#include "model/tparser.h"
#include "sqlgen/column_refs.h"

namespace d2s {

namespace {

// Appends `items`, each after `before`, with `separator` between them.
void AppendList(std::string& line, const std::vector<std::string>& items, std::string_view before,
                std::string_view separator) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) line += separator;
    line += before;
    line += items[i];
  }
}

std::string ConditionText(const Twhere& where) {
  std::string text = " " + where.left + " " + where.op + " " + where.right + " ";
  return where.negated ? " NOT(" + text + ")" : text;
}

// The WHERE items: at each atom's place, its conditions (a plain atom) or
// its NOT EXISTS group (a negated one); then the conditions of no atom.
std::vector<std::string> WhereItems(const Tquery& query) {
  std::unordered_map<std::string_view, std::vector<std::size_t>> conditionsOf;
  for (std::size_t w = 0; w < query.wheres.size(); ++w) {
    conditionsOf[query.wheres[w].table].push_back(w);
  }
  static const std::vector<std::size_t> kNone;
  auto conditions = [&](std::string_view table) -> const std::vector<std::size_t>& {
    auto it = conditionsOf.find(table);
    return it == conditionsOf.end() ? kNone : it->second;
  };

  std::vector<std::string> items;
  for (const Ttable& atom : query.atoms) {
    const std::vector<std::size_t>& own = conditions(atom.name.view());
    if (atom.negated == kFalse32) {
      for (std::size_t w : own)
        items.push_back(ConditionText(query.wheres[w]));
      continue;
    }
    std::string group = " NOT EXISTS( SELECT * FROM " + atom.name.str() + " " + atom.alias.str();
    if (!own.empty()) {
      group += " WHERE";
      for (std::size_t i = 0; i < own.size(); ++i) {
        if (i > 0) group += " AND ";
        group += ConditionText(query.wheres[own[i]]);
      }
    }
    group += " )";
    items.push_back(std::move(group));
  }
  for (const Twhere& where : query.wheres) {
    if (query.atoms.IndexOf(where.table) < 0) items.push_back(ConditionText(where));
  }
  return items;
}

}  // namespace

void Tparser::RenderSelect(Tquery& query) {
  const ColumnRefs refs(tables, query);
  std::string line = "Select   ";

  std::vector<std::string> selected;
  for (const Tterm& term : query.terms) {
    if (!term.inHead) continue;
    std::string ref = refs.Of(term);
    selected.push_back(term.isAggregate ? term.func.str() + "(" + ref + ")" : std::move(ref));
  }
  std::vector<std::string> from;
  for (const Ttable& atom : query.atoms) {
    if (atom.negated == kFalse32) from.push_back(atom.name.str() + " " + atom.alias.str());
  }
  // With nothing to select but a table to select from, select everything.
  if (selected.empty() && !from.empty()) selected.push_back("*");
  AppendList(line, selected, " ", " , ");

  line += "  FROM  ";
  AppendList(line, from, " ", " , ");

  const std::vector<std::string> where = WhereItems(query);
  if (!where.empty()) {
    line += " WHERE ";
    AppendList(line, where, "", " AND ");
  }

  std::vector<std::string> groupBy;
  for (const Tterm& term : query.terms) {
    if (term.groupBy) groupBy.push_back(refs.Of(term));
  }
  if (!groupBy.empty()) {
    line += " GROUP BY ";
    AppendList(line, groupBy, " ", " , ");
  }

  line += ";";
  output_.AddLine(line);
}

void Tparser::RenderExists(Tquery& query) {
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
  RenderSelect(query);
  output_.AddLine(");");
}

}  // namespace d2s
