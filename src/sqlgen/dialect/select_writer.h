#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/program.h"
#include "sqlgen/dialect/script_writer.h"

namespace d2s {

// Where the atoms of a rule read their rows.
class Relations {
 public:
  virtual ~Relations() = default;
  // Appends what a FROM clause reads for the atom `literal` (an index into
  // Program::literals): a table or view name, or a subquery in parentheses.
  virtual void AppendSource(std::string& sql, std::uint32_t literal) const = 0;
  // Appends the SQL identifier of the column at `position` of `predicate`.
  virtual void AppendColumn(std::string& sql, NameId predicate, std::uint32_t position) const = 0;
};

// Writes a clause of a derived predicate as one SELECT of its head's values,
// in the SQL of a dialect: every literal has its own alias, a variable is
// bound at its first positive place and every further place is an
// equality, negated atoms are NOT EXISTS, SUBTOTAL is a derived table.
class SelectWriter {
 public:
  SelectWriter(const Program& program, Dialect dialect, const Relations& relations)
      : program_(program), dialect_(dialect), relations_(relations) {}

  // Appends the lines of the SELECT of `clause` (a rule or a fact) to
  // `lines`; a rule's SELECT is DISTINCT when `distinct` is true.
  void AddClause(const Clause& clause, std::vector<std::string>& lines, bool distinct = true);

  // Makes the atom at literal `first` the first table that SQLite reads,
  // each further one joined to those before where the rule allows (CROSS
  // JOIN keeps this order); ~0: SQLite chooses.
  void SetFirst(std::uint32_t first) { first_ = first; }

 private:
  std::string_view Text(NameId id) const { return program_.Text(id); }
  ArgKind Kind(const Arg& arg) const { return KindOf(Text(arg.text)); }
  std::uint32_t IndexOf(const Literal& literal) const {
    return static_cast<std::uint32_t>(&literal - program_.literals.data());
  }
  void AddRule(const Clause& clause, std::vector<std::string>& lines, bool distinct);
  static std::vector<std::string> JoinOrder(std::vector<std::string> items,
                                            const std::vector<std::vector<NameId>>& variablesOf,
                                            std::size_t first);
  void AddFact(const Clause& clause, std::vector<std::string>& lines);
  struct SubtotalColumns {
    std::vector<NameId> groups;
    std::vector<NameId> results;
  };
  std::string Subtotal(const Literal& subtotal, SubtotalColumns& columns);
  std::string Aggregate(std::uint8_t function, const std::string& value) const;
  std::string Operand(const Arg& arg) const;

  const Program& program_;
  Dialect dialect_;
  const Relations& relations_;
  std::unordered_map<NameId, std::string> bound_;
  std::uint32_t first_ = ~std::uint32_t{0};
};

}  // namespace d2s
