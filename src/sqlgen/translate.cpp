// Rule translation: aliases for the atoms, comparisons rewritten to column
// references, and the conditions that constants and shared variables ask for.

#include <algorithm>
#include <span>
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

// Where the argument texts of one rule stand: every (text, atom, position)
// of the atoms' `columns`, sorted so that the places of one text are
// adjacent and in `atoms` order, then position order.
class Occurrences {
 public:
  struct Place {
    std::string_view text;
    std::uint32_t atom;
    std::int32_t position;
  };

  explicit Occurrences(const Tquery& query) {
    for (std::size_t a = 0; a < query.atoms.size(); ++a) {
      const auto& columns = query.atoms[a].columns;
      for (std::size_t p = 0; p < columns.size(); ++p) {
        places_.push_back(
            {columns[p].view(), static_cast<std::uint32_t>(a), static_cast<std::int32_t>(p)});
      }
    }
    std::sort(places_.begin(), places_.end(), [](const Place& x, const Place& y) {
      if (x.text != y.text) return x.text < y.text;
      return x.atom != y.atom ? x.atom < y.atom : x.position < y.position;
    });
  }

  std::span<const Place> Of(std::string_view text) const {
    auto [first, last] =
        std::equal_range(places_.begin(), places_.end(), Place{text, 0, 0},
                         [](const Place& x, const Place& y) { return x.text < y.text; });
    return {first, last};
  }

 private:
  std::vector<Place> places_;
};

// The places of one text grouped by atom: each group is the run of places
// in one atom.
std::vector<std::span<const Occurrences::Place>> ByAtom(
    std::span<const Occurrences::Place> places) {
  std::vector<std::span<const Occurrences::Place>> groups;
  std::size_t start = 0;
  for (std::size_t i = 1; i <= places.size(); ++i) {
    if (i == places.size() || places[i].atom != places[start].atom) {
      groups.push_back(places.subspan(start, i - start));
      start = i;
    }
  }
  return groups;
}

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
    const auto groups = ByAtom(occurrences.Of(term.name.view()));

    if (term.isConst) {
      query.AddWhere(Equality(refs.Of(term), term.name.str(), term.table.view()));
      // The constant in every other atom that holds it.
      const std::int32_t bound = query.atoms.IndexOf(term.table.view());
      for (const auto& group : groups) {
        const std::uint32_t atom = group.back().atom;
        if (static_cast<std::int32_t>(atom) == bound) continue;
        query.AddWhere(Equality(refs.AtPosition(atom, group.back().position), term.name.str(),
                                query.atoms[atom].name.view()));
      }
      continue;
    }

    // Joins: the anchor, the first plain atom that holds the variable (or
    // the first atom when all are negated), with every other atom holding it,
    // each at the variable's last position there.
    std::size_t anchor = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (query.atoms[groups[i].back().atom].negated == kFalse32) {
        anchor = i;
        break;
      }
    }
    for (std::size_t i = 0; i < groups.size(); ++i) {
      if (i == anchor) continue;
      const auto& earlier = groups[std::min(i, anchor)].back();
      const auto& later = groups[std::max(i, anchor)].back();
      const bool earlierNegated = query.atoms[earlier.atom].negated != kFalse32;
      const bool laterNegated = query.atoms[later.atom].negated != kFalse32;
      const std::uint32_t owner = (earlierNegated && !laterNegated) ? earlier.atom : later.atom;
      query.AddWhere(Equality(refs.AtPosition(earlier.atom, earlier.position),
                              refs.AtPosition(later.atom, later.position),
                              query.atoms[owner].name.view()));
    }
    // One atom holding the variable at several named columns: equate them.
    for (const auto& group : groups) {
      std::string first;
      for (const auto& place : group) {
        if (refs.ColumnOf(place.atom, place.position).empty()) continue;
        std::string ref = refs.AtPosition(place.atom, place.position);
        if (first.empty()) {
          first = std::move(ref);
        } else if (ref != first) {
          query.AddWhere(Equality(first, std::move(ref), query.atoms[place.atom].name.view()));
        }
      }
    }
  }

  if (selecting) {
    RenderSelect(query, refs);
  } else {
    RenderExists(query, refs);
  }
}

}  // namespace d2s
