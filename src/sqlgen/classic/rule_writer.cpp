#include "sqlgen/classic/rule_writer.h"

#include <algorithm>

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

// Atoms up to this many get aliases of letters only: the longest, "A_" and
// 48 letters, is 50 bytes.
constexpr std::size_t kLetterAliases = 48 * 26;

}  // namespace

namespace {

// The letter aliases, made once: "A_a", ..., "A_z", "A_aa", ...
const std::vector<std::string>& LetterAliases() {
  static const std::vector<std::string> aliases = [] {
    std::vector<std::string> all(kLetterAliases);
    for (std::size_t index = 0; index < kLetterAliases; ++index) {
      all[index] = "A_";
      all[index].append(index / 26, 'a');
      all[index].push_back(static_cast<char>('a' + index % 26));
    }
    return all;
  }();
  return aliases;
}

}  // namespace

void AppendAlias(std::string& text, std::size_t index) {
  if (index < kLetterAliases) {
    text += LetterAliases()[index];
    return;
  }
  text += "A_";
  text += std::to_string(index + 1);
}

RuleWriter::Ref RuleWriter::Of(const MergedTerm& term) const {
  if (term.table == kEmptyName) return Ref{kText, 0, program_.Text(term.name)};
  const std::int32_t atom = rule_.AtomIndex(term.table);
  if (atom < 0) {
    return Ref{kBareColumn, 0, columns_.Name(term.table, term.column)};
  }
  return AtPosition(static_cast<std::uint32_t>(atom), term.column);
}

std::uint32_t RuleWriter::ColumnOf(std::uint32_t atom, std::int32_t position) const {
  const std::int32_t table = tableOfAtom_[atom];
  if (table < 0) return kEmptyName;
  return columns_.Id(static_cast<std::size_t>(table), position);
}

const MergedTerm* RuleWriter::BoundTerm(NameId text) const {
  const std::int32_t index = rule_.TermIndex(text);
  if (index < 0) return nullptr;
  const MergedTerm& term = rule_.terms[static_cast<std::size_t>(index)];
  return term.table == kEmptyName ? nullptr : &term;
}

void RuleWriter::AppendRef(std::string& text, const Ref& ref) const {
  if (ref.atom == kText) {
    text += ref.text;
    return;
  }
  if (ref.atom == kBareColumn) {
    text += '.';
    text += ref.text;
    return;
  }
  const auto atom = static_cast<std::uint32_t>(ref.atom);
  AppendAlias(text, atom);
  text += '.';
  text += columns_.Text(ColumnOf(atom, ref.position));
}

void RuleWriter::TranslateQuery(const Clause& clause) {
  rule_.Merge(program_, clause);
  conditions_.clear();
  tableOfAtom_.clear();
  for (const MergedAtom& atom : rule_.atoms)
    tableOfAtom_.push_back(program_.TableOf(atom.name));

  bool selecting = false;
  for (const MergedTerm& term : rule_.terms)
    selecting = selecting || term.inHead;

  // Comparisons: an operand that names a bound term becomes its column
  // reference; the condition belongs to the atom of its left operand's term,
  // else of its right operand's.
  for (const MergedComparison& comparison : rule_.comparisons) {
    const MergedTerm* left = BoundTerm(comparison.left);
    const MergedTerm* right = BoundTerm(comparison.right);
    Condition condition;
    condition.op = program_.Text(comparison.op);
    condition.negated = comparison.negated;
    if (left != nullptr) {
      condition.table = left->table;
    } else if (right != nullptr) {
      condition.table = right->table;
    }
    condition.left = left != nullptr ? Of(*left) : Ref{kText, 0, program_.Text(comparison.left)};
    condition.right =
        right != nullptr ? Of(*right) : Ref{kText, 0, program_.Text(comparison.right)};
    conditions_.push_back(condition);
  }

  AddTermConditions();

  if (selecting) {
    RenderSelect();
  } else {
    RenderExists();
  }
}

// Conditions from terms, in `terms` order: a constant equals its place in
// every atom that holds it; a variable joins its places in different atoms,
// and its places in one atom where they name different columns.
void RuleWriter::AddTermConditions() {
  // Every argument place of the atoms, chained by term: the places of one
  // term in atom order, then position order.
  places_.clear();
  chainFirst_.assign(rule_.terms.size(), -1);
  chainLast_.assign(rule_.terms.size(), -1);
  chainNext_.clear();
  for (std::uint32_t a = 0; a < rule_.atoms.size(); ++a) {
    std::int32_t position = 0;
    for (const NameId text : rule_.ColumnsOf(rule_.atoms[a])) {
      const auto place = static_cast<std::int32_t>(places_.size());
      places_.push_back({text, a, position++});
      chainNext_.push_back(-1);
      const auto term = static_cast<std::size_t>(rule_.TermIndex(text));
      if (chainLast_[term] < 0) {
        chainFirst_[term] = place;
      } else {
        chainNext_[static_cast<std::size_t>(chainLast_[term])] = place;
      }
      chainLast_[term] = place;
    }
  }

  for (std::size_t t = 0; t < rule_.terms.size(); ++t) {
    const MergedTerm& term = rule_.terms[t];
    if (static_cast<std::int64_t>(term.name) == anonymous_) continue;
    // The places of the term grouped by atom: [begin, end) runs of one atom
    // in `termPlaces_`.
    termPlaces_.clear();
    for (std::int32_t p = chainFirst_[t]; p >= 0; p = chainNext_[static_cast<std::size_t>(p)])
      termPlaces_.push_back(static_cast<std::uint32_t>(p));
    groups_.clear();
    for (std::uint32_t i = 0; i < termPlaces_.size();) {
      std::uint32_t run = i;
      while (run < termPlaces_.size() &&
             places_[termPlaces_[run]].atom == places_[termPlaces_[i]].atom)
        ++run;
      groups_.emplace_back(i, run);
      i = run;
    }
    auto lastOf = [&](std::size_t group) -> const Place& {
      return places_[termPlaces_[groups_[group].second - 1]];
    };

    if (term.isConst) {
      const Ref constant{kText, 0, program_.Text(term.name)};
      AddEquality(Of(term), constant, term.table);
      // The constant in every other atom that holds it.
      const std::int32_t bound = rule_.AtomIndex(term.table);
      for (std::size_t g = 0; g < groups_.size(); ++g) {
        const Place& place = lastOf(g);
        if (static_cast<std::int32_t>(place.atom) == bound) continue;
        AddEquality(AtPosition(place.atom, place.position), constant, rule_.atoms[place.atom].name);
      }
      continue;
    }

    // Joins: the anchor, the first plain atom that holds the variable (or
    // the first atom when all are negated), with every other atom holding it,
    // each at the variable's last position there.
    std::size_t anchor = 0;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      if (!rule_.atoms[lastOf(g).atom].negated) {
        anchor = g;
        break;
      }
    }
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      if (g == anchor) continue;
      const Place& earlier = lastOf(std::min(g, anchor));
      const Place& later = lastOf(std::max(g, anchor));
      const bool earlierNegated = rule_.atoms[earlier.atom].negated;
      const bool laterNegated = rule_.atoms[later.atom].negated;
      const std::uint32_t owner = (earlierNegated && !laterNegated) ? earlier.atom : later.atom;
      AddEquality(AtPosition(earlier.atom, earlier.position),
                  AtPosition(later.atom, later.position), rule_.atoms[owner].name);
    }
    // One atom holding the variable at several named columns: equate them.
    for (const auto& [begin, end] : groups_) {
      const Place* firstNamed = nullptr;
      std::uint32_t firstColumn = kEmptyName;
      for (std::uint32_t i = begin; i < end; ++i) {
        const Place& place = places_[termPlaces_[i]];
        const std::uint32_t column = ColumnOf(place.atom, place.position);
        if (column == kEmptyName) continue;
        if (firstNamed == nullptr) {
          firstNamed = &place;
          firstColumn = column;
        } else if (column != firstColumn) {
          AddEquality(AtPosition(firstNamed->atom, firstNamed->position),
                      AtPosition(place.atom, place.position), rule_.atoms[place.atom].name);
        }
      }
    }
  }
}

void RuleWriter::AppendCondition(std::string& text, const Condition& condition) {
  if (condition.negated) text += " NOT(";
  text += ' ';
  AppendRef(text, condition.left);
  text += ' ';
  text += condition.op;
  text += ' ';
  AppendRef(text, condition.right);
  text += ' ';
  if (condition.negated) text += ')';
}

// The WHERE items joined by " AND ": at each atom's place, its conditions (a
// plain atom) or its NOT EXISTS group (a negated one); then the conditions
// that belong to no atom. A condition is filed under the atom named by its
// `table`, -1 when none is.
void RuleWriter::AppendWherePart(std::string& text) {
  filed_.clear();
  for (std::uint32_t c = 0; c < conditions_.size(); ++c)
    filed_.emplace_back(rule_.AtomIndex(conditions_[c].table), c);
  std::sort(filed_.begin(), filed_.end());
  auto conditionsOf = [&](std::int32_t atom) {
    const auto first = std::lower_bound(filed_.begin(), filed_.end(), std::pair(atom, 0u));
    const auto last = std::lower_bound(first, filed_.end(), std::pair(atom + 1, 0u));
    return std::pair(first, last);
  };

  Joiner items(text, " AND ");
  for (std::uint32_t a = 0; a < rule_.atoms.size(); ++a) {
    const MergedAtom& atom = rule_.atoms[a];
    const auto [first, last] = conditionsOf(static_cast<std::int32_t>(a));
    if (!atom.negated) {
      for (auto it = first; it != last; ++it)
        AppendCondition(items.Next(), conditions_[it->second]);
      continue;
    }
    std::string& group = items.Next();
    group += " NOT EXISTS( SELECT * FROM ";
    group += program_.Text(atom.name);
    group += ' ';
    AppendAlias(group, a);
    if (first != last) {
      group += " WHERE";
      Joiner conditions(group, " AND ");
      for (auto it = first; it != last; ++it)
        AppendCondition(conditions.Next(), conditions_[it->second]);
    }
    group += " )";
  }
  const auto [first, last] = conditionsOf(-1);
  for (auto it = first; it != last; ++it)
    AppendCondition(items.Next(), conditions_[it->second]);
}

void RuleWriter::RenderSelect() {
  std::string& line = line_;
  line = "Select   ";

  Joiner selected(line, " , ");
  for (const MergedTerm& term : rule_.terms) {
    if (!term.inHead) continue;
    std::string& item = selected.Next();
    item += ' ';
    if (term.isAggregate) {
      item += AggregateName(term.function);
      item += '(';
      AppendRef(item, Of(term));
      item += ')';
    } else {
      AppendRef(item, Of(term));
    }
  }
  bool anyPlainAtom = false;
  for (const MergedAtom& atom : rule_.atoms)
    anyPlainAtom = anyPlainAtom || !atom.negated;
  // With nothing to select but a table to select from, select everything.
  if (!selected.any() && anyPlainAtom) line += " *";

  line += "  FROM  ";
  Joiner from(line, " , ");
  for (std::uint32_t a = 0; a < rule_.atoms.size(); ++a) {
    if (rule_.atoms[a].negated) continue;
    std::string& item = from.Next();
    item += ' ';
    item += program_.Text(rule_.atoms[a].name);
    item += ' ';
    AppendAlias(item, a);
  }

  where_.clear();
  AppendWherePart(where_);
  if (!where_.empty()) {
    line += " WHERE ";
    line += where_;
  }

  bool grouping = false;
  Joiner groupBy(line, " , ");
  for (const MergedTerm& term : rule_.terms) {
    if (!term.groupBy) continue;
    if (!grouping) line += " GROUP BY ";
    grouping = true;
    groupBy.Next() += ' ';
    AppendRef(line, Of(term));
  }

  line += ';';
  output_.AddLine(line);
}

void RuleWriter::RenderExists() {
  // Every term that is no constant is selected, unless no plain atom binds
  // it: such a term exists only inside NOT EXISTS, or nowhere.
  for (MergedTerm& term : rule_.terms) {
    bool selectable = !term.isConst && term.table != kEmptyName;
    if (selectable) {
      const std::int32_t atom = rule_.AtomIndex(term.table);
      selectable = atom >= 0 && !rule_.atoms[static_cast<std::size_t>(atom)].negated;
    }
    term.inHead = selectable;
  }
  output_.AddLine("SELECT EXISTS(");
  RenderSelect();
  output_.AddLine(");");
}

}  // namespace d2s
