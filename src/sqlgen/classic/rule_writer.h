#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/output.h"
#include "model/program.h"
#include "sqlgen/classic/merged_rule.h"
#include "sqlgen/classic/view_columns.h"

namespace d2s {

// Writes one rule of the view output at a time: the rule is merged (one atom
// per predicate), its atoms get aliases, its comparisons are rewritten to
// column references, the conditions that constants and shared variables ask
// for are added, and the rule becomes one Select line, or the three-line
// SELECT EXISTS form when its head has no arguments. All of this is the
// writer's own working state; the program is only read.
class RuleWriter {
 public:
  RuleWriter(const Program& program, const ViewColumns& columns, TranslatorOutput& output)
      : program_(program),
        columns_(columns),
        output_(output),
        anonymous_(program.names.Find("_")) {}

  void TranslateQuery(const Clause& clause);

 private:
  // A place in the SQL: the column at `position` of atom `atom` (atom >= 0),
  // "." and a column name (kBareColumn), or a text as it stands (kText).
  static constexpr std::int32_t kText = -1;
  static constexpr std::int32_t kBareColumn = -2;
  struct Ref {
    std::int32_t atom = kText;
    std::int32_t position = 0;
    std::string_view text;
  };
  // One condition of the WHERE part; `table` names the atom it belongs to.
  struct Condition {
    Ref left;
    Ref right;
    std::string_view op;
    NameId table = kEmptyName;
    bool negated = false;
  };
  // An argument text at a place of an atom's merged columns.
  struct Place {
    NameId text;
    std::uint32_t atom;
    std::int32_t position;
  };

  void RenderSelect();
  void RenderExists();
  void AppendWherePart(std::string& text);
  void AppendCondition(std::string& text, const Condition& condition);
  void AppendRef(std::string& text, const Ref& ref) const;

  // Where a term is bound; a term that no atom binds stands for itself.
  Ref Of(const MergedTerm& term) const;
  Ref AtPosition(std::uint32_t atom, std::int32_t position) const {
    return Ref{static_cast<std::int32_t>(atom), position, {}};
  }
  // The name of the column at `position` of the table of atom `atom`.
  // The name of column `position` of atom `atom`'s table, as a
  // ViewColumns number.
  std::uint32_t ColumnOf(std::uint32_t atom, std::int32_t position) const;
  // The term named `text` when some atom binds it, else null.
  const MergedTerm* BoundTerm(NameId text) const;
  void AddEquality(const Ref& left, const Ref& right, NameId table) {
    conditions_.push_back(Condition{left, right, "=", table, false});
  }
  void AddTermConditions();

  const Program& program_;
  const ViewColumns& columns_;
  TranslatorOutput& output_;
  // The name "_", which joins nothing; -1 when the program has none.
  std::int64_t anonymous_;
  MergedRule rule_;
  std::vector<std::int32_t> tableOfAtom_;
  std::vector<Condition> conditions_;
  std::vector<Place> places_;
  std::vector<std::int32_t> chainFirst_;
  std::vector<std::int32_t> chainLast_;
  std::vector<std::int32_t> chainNext_;
  std::vector<std::uint32_t> termPlaces_;
  std::vector<std::pair<std::int32_t, std::uint32_t>> filed_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> groups_;
  std::string line_;
  std::string where_;
};

// Appends the alias of the atom numbered `index` (from 0) in its rule: "A_a"
// to "A_z", "A_aa" to "A_az", "A_aaa", ... while that is at most 50 bytes,
// then "A_" and the atom's number.
void AppendAlias(std::string& text, std::size_t index);

}  // namespace d2s
