// Rule translation: aliases for the atoms, comparisons rewritten to column
// references, and the conditions that constants and shared variables ask for.

#include <unordered_map>
#include <vector>

#include "model/tparser.h"
#include "sqlgen/column_refs.h"

namespace d2s {

namespace {

// "A_a" ... "A_z", "A_aa" ... "A_az", "A_aaa", ...: the alias of the atom
// numbered `number` (from 1) in its rule.
std::string AliasOf(std::size_t number) {
  const std::size_t index = number - 1;
  std::string alias = "A_";
  alias.append(index / 26, 'a');
  alias.push_back(static_cast<char>('a' + index % 26));
  return alias;
}

// Where each argument text stands in the atoms of one rule: for every text,
// its positions in `columns`, atom by atom in `atoms` order.
struct Occurrences {
  struct InAtom {
    std::size_t atom;
    std::vector<std::int32_t> positions;
  };
  std::unordered_map<std::string_view, std::vector<InAtom>> byText;

  explicit Occurrences(const Tquery& query) {
    for (std::size_t a = 0; a < query.atoms.size(); ++a) {
      const Ttable& atom = query.atoms[a];
      for (std::size_t p = 0; p < atom.columns.size(); ++p) {
        std::vector<InAtom>& places = byText[atom.columns[p].view()];
        if (places.empty() || places.back().atom != a) places.push_back({a, {}});
        places.back().positions.push_back(static_cast<std::int32_t>(p));
      }
    }
  }

  const std::vector<InAtom>* Find(std::string_view text) const {
    auto it = byText.find(text);
    return it == byText.end() ? nullptr : &it->second;
  }
};

Twhere Equality(std::string left, std::string right, std::string_view table) {
  return Twhere{std::move(left), std::move(right), std::string("="), std::string(table), false};
}

}  // namespace

void Tparser::TranslateQuery(Tquery& query) {
  bool selecting = false;
  for (const Tterm& term : query.terms)
    selecting = selecting || term.inHead;

  for (std::size_t a = 0; a < query.atoms.size(); ++a)
    query.atoms[a].alias = AliasOf(a + 1);

  const ColumnRefs refs(tables, query);

  // Comparisons: an operand that names a bound term becomes its column
  // reference; the condition belongs to the atom of its left operand's term,
  // else of its right operand's.
  const std::size_t parsed = query.wheres.size();
  for (std::size_t w = 0; w < parsed; ++w) {
    Twhere& where = query.wheres[w];
    const Tterm* left = refs.BoundTerm(where.left);
    const Tterm* right = refs.BoundTerm(where.right);
    if (left != nullptr) {
      where.table = left->table.str();
    } else if (right != nullptr) {
      where.table = right->table.str();
    }
    if (left != nullptr) where.left = refs.Of(*left);
    if (right != nullptr) where.right = refs.Of(*right);
  }

  // Conditions from terms, in `terms` order.
  const Occurrences occurrences(query);
  const std::size_t termCount = query.terms.size();
  for (std::size_t t = 0; t < termCount; ++t) {
    const Tterm& term = query.terms[t];
    if (term.name == "_") continue;
    const auto* places = occurrences.Find(term.name.view());

    if (term.isConst) {
      query.AddWhere(Equality(refs.Of(term), term.name.str(), term.table.view()));
      // The constant in every other atom that holds it.
      if (places == nullptr) continue;
      const std::int32_t bound = query.atoms.IndexOf(term.table.view());
      for (const auto& place : *places) {
        if (static_cast<std::int32_t>(place.atom) == bound) continue;
        const Ttable& atom = query.atoms[place.atom];
        query.AddWhere(Equality(refs.AtPosition(atom, place.positions.back()), term.name.str(),
                                atom.name.view()));
      }
      continue;
    }

    if (places == nullptr) continue;
    // Joins: the anchor, the first plain atom that holds the variable (or
    // the first atom when all are negated), with every other atom holding it.
    std::size_t anchor = 0;
    for (std::size_t i = 0; i < places->size(); ++i) {
      if (query.atoms[(*places)[i].atom].negated == kFalse32) {
        anchor = i;
        break;
      }
    }
    for (std::size_t i = 0; i < places->size(); ++i) {
      if (i == anchor) continue;
      const auto& earlier = (*places)[i < anchor ? i : anchor];
      const auto& later = (*places)[i < anchor ? anchor : i];
      const Ttable& earlierAtom = query.atoms[earlier.atom];
      const Ttable& laterAtom = query.atoms[later.atom];
      const bool earlierNegated = earlierAtom.negated != kFalse32;
      const bool laterNegated = laterAtom.negated != kFalse32;
      const Ttable& owner = (earlierNegated && !laterNegated) ? earlierAtom : laterAtom;
      query.AddWhere(Equality(refs.AtPosition(earlierAtom, earlier.positions.back()),
                              refs.AtPosition(laterAtom, later.positions.back()),
                              owner.name.view()));
    }
    // One atom holding the variable at several named columns: equate them.
    for (const auto& place : *places) {
      const Ttable& atom = query.atoms[place.atom];
      std::string first;
      for (std::int32_t position : place.positions) {
        if (ColumnName(tables, atom.name.view(), position).empty()) continue;
        std::string ref = refs.AtPosition(atom, position);
        if (first.empty()) {
          first = std::move(ref);
        } else if (ref != first) {
          query.AddWhere(Equality(first, std::move(ref), atom.name.view()));
        }
      }
    }
  }

  if (selecting) {
    RenderSelect(query);
  } else {
    RenderExists(query);
  }
}

}  // namespace d2s
