#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/program.h"
#include "sql/dialect.h"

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

// The plain atoms and SUBTOTALs of a rule, as literal indexes, in an order
// to read them in: the one at literal `first` (or the first of the body),
// then breadth first each one that shares a variable with one before, the
// others in the order of the body.
std::vector<std::uint32_t> ReadingOrder(const Program& program, const Clause& clause,
                                        std::uint32_t first);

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
  // JOIN keeps this order); kFirstInBody: the first table of the body;
  // kAnyOrder: SQLite chooses.
  static constexpr std::uint32_t kAnyOrder = ~std::uint32_t{0};
  static constexpr std::uint32_t kFirstInBody = kAnyOrder - 1;
  void SetFirst(std::uint32_t first) { first_ = first; }

 private:
  std::string_view Text(NameId id) const { return program_.Text(id); }
  ArgKind Kind(const Arg& arg) const { return KindOf(Text(arg.text)); }
  std::uint32_t IndexOf(const Literal& literal) const {
    return static_cast<std::uint32_t>(&literal - program_.literals.data());
  }
  void AddRule(const Clause& clause, std::vector<std::string>& lines, bool distinct);
  void AddFact(const Clause& clause, std::vector<std::string>& lines);
  struct SubtotalColumns {
    std::vector<NameId> groups;
    std::vector<NameId> results;
  };
  std::string Subtotal(const Literal& subtotal, SubtotalColumns& columns);
  std::string AggregateSql(Aggregate function, const std::string& value) const;
  std::string Operand(const Arg& arg) const;

  const Program& program_;
  Dialect dialect_;
  const Relations& relations_;
  std::unordered_map<NameId, std::string> bound_;
  std::uint32_t first_ = kAnyOrder;
};

}  // namespace d2s
