// A translated rule as SQL: one Select line, or the three-line SELECT EXISTS
// form for a rule whose head has no arguments.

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
  const std::size_t atomCount = query.atoms.size();
  // The conditions of each atom, in `wheres` order, filed under the last
  // atom of that name; `bucket[a]` to `bucket[a + 1]` of `filed` hold them.
  std::vector<std::int32_t> owner(query.wheres.size());
  std::vector<std::size_t> bucket(atomCount + 2, 0);
  for (std::size_t w = 0; w < query.wheres.size(); ++w) {
    owner[w] = query.atoms.IndexOf(query.wheres[w].table);
    ++bucket[static_cast<std::size_t>(owner[w] + 1) + 1];
  }
  for (std::size_t i = 1; i < bucket.size(); ++i)
    bucket[i] += bucket[i - 1];
  std::vector<std::size_t> filed(query.wheres.size());
  std::vector<std::size_t> fill(bucket.begin(), bucket.end() - 1);
  for (std::size_t w = 0; w < query.wheres.size(); ++w) {
    filed[fill[static_cast<std::size_t>(owner[w] + 1)]++] = w;
  }
  auto conditionsOf = [&](std::int32_t atom) {
    const auto slot = static_cast<std::size_t>(atom + 1);
    return std::span<const std::size_t>(filed.data() + bucket[slot],
                                        bucket[slot + 1] - bucket[slot]);
  };

  std::string text;
  Joiner items(text, " AND ");
  for (const Ttable& atom : query.atoms) {
    const auto own = conditionsOf(query.atoms.IndexOf(atom.name.view()));
    if (atom.negated == kFalse32) {
      for (std::size_t w : own)
        AppendCondition(items.Next(), query.wheres[w]);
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
      for (std::size_t w : own)
        AppendCondition(conditions.Next(), query.wheres[w]);
    }
    group += " )";
  }
  for (std::size_t w : conditionsOf(-1))
    AppendCondition(items.Next(), query.wheres[w]);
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
