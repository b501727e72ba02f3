#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/name_map.h"
#include "model/program.h"

namespace d2s {

// One predicate of a rule's body: every literal of that predicate is merged
// into one atom. `negated` is that of its last literal; its columns are the
// argument texts of all its literals, in order.
struct MergedAtom {
  NameId name = kEmptyName;
  bool negated = false;
  std::uint32_t firstColumn = 0;  // in MergedRule::columns
  std::uint32_t columnCount = 0;
};

// One distinct argument text of a rule.
struct MergedTerm {
  NameId name = kEmptyName;
  // The predicate of the atom where the term was last bound, and its place
  // there (a place in that atom's merged columns); kEmptyName when unbound.
  NameId table = kEmptyName;
  std::int32_t column = 0;
  bool inHead = false;                   // a head argument
  bool isConst = false;                  // by its first byte where an atom binds it
  bool isAggregate = false;              // the target of an aggregate item
  bool groupBy = false;                  // named by a group-by item
  Aggregate function = Aggregate::kSum;  // of an aggregate target
};

// A comparison of the body, as three texts.
struct MergedComparison {
  NameId left = kEmptyName;
  NameId op = kEmptyName;
  NameId right = kEmptyName;
  bool negated = false;
};

// A rule seen the way the view output sees it: one atom per predicate, one
// term per distinct text, with the binding of each term, and the comparisons.
// Made from the literals as written by replaying them in order; a rule is
// merged into an existing value so that its buffers are reused.
class MergedRule {
 public:
  void Merge(const Program& program, const Clause& clause);

  std::vector<MergedAtom> atoms;
  std::vector<MergedTerm> terms;
  std::vector<MergedComparison> comparisons;

  std::span<const NameId> ColumnsOf(const MergedAtom& atom) const {
    return {columns_.data() + atom.firstColumn, atom.columnCount};
  }
  // The index of the atom or the term of that name, or -1.
  std::int32_t AtomIndex(NameId name) const { return Lookup(atoms, atomIndex_, name); }
  std::int32_t TermIndex(NameId name) const { return Lookup(terms, termIndex_, name); }

 private:
  // Lists up to this long are searched from the front; longer ones through
  // a map by name, which each rule clears.
  static constexpr std::size_t kScanLimit = 16;

  template <typename T>
  static std::int32_t Lookup(const std::vector<T>& list, const NameMap& index, NameId name) {
    if (list.size() <= kScanLimit) {
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == name) return static_cast<std::int32_t>(i);
      }
      return -1;
    }
    return index.Has(name) ? static_cast<std::int32_t>(index[name]) : -1;
  }
  // Files the elements of `list` in `index` once it outgrows a scan.
  template <typename T>
  static void Index(const std::vector<T>& list, NameMap& index);
  MergedAtom& AtomOf(NameId name);
  MergedTerm& TermOf(NameId name);
  void ReplayAtom(const Program& program, const Literal& literal);
  void ReplayItems(const Program& program, const Literal& subtotal);
  void Classify(const Program& program, MergedTerm& term, NameId text);

  // Each argument of an atom literal, before the columns are grouped by atom.
  struct Place {
    std::uint32_t atom;
    NameId text;
  };
  std::vector<Place> places_;
  std::vector<NameId> columns_;
  std::vector<std::uint32_t> stack_;

  NameMap atomIndex_;
  NameMap termIndex_;
};

}  // namespace d2s
