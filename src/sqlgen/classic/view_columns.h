#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/program.h"

namespace d2s {

// The column names of the view output. A table of the schema has its own
// columns. A predicate defined by rules is named by its first rule with a
// body: one column per distinct term of the head, the name of the column
// where the term is bound, wrapped in its function for an aggregate's
// result ("SUM(salary)"), or empty where nothing binds it. The rules are
// named in file order, and a rule sees the names given so far: those of
// earlier rules, and of its own head's earlier columns.
class ViewColumns {
 public:
  explicit ViewColumns(const Program& program);

  // The name of the column at 0-based `column` of table `table` (an index
  // into Program::tables), or an empty text.
  std::string_view Name(std::size_t table, std::int64_t column) const {
    return Text(Id(table, column));
  }
  // The same for the last table named `table`.
  std::string_view Name(NameId table, std::int64_t column) const;
  // How many columns a table has names for, and whether it is named: not a
  // predicate without a rule with a body.
  std::uint32_t Count(std::size_t table) const { return counts_[table]; }
  bool Named(std::size_t table) const { return named_[table]; }

  // A number per distinct name, kEmptyName for none: equal names have equal
  // numbers.
  std::uint32_t Id(std::size_t table, std::int64_t column) const;
  std::string_view Text(std::uint32_t id) const;

 private:
  void NameColumns(std::size_t table, const Clause& rule, class MergedRule& merged);

  const Program& program_;
  // Per table: where its names begin in `names_`, and how many there are.
  std::vector<std::uint32_t> firsts_;
  std::vector<std::uint32_t> counts_;
  std::vector<bool> named_;
  // A name of the program, or (with the top bit) an index into `composed_`.
  std::vector<std::uint32_t> names_;
  std::vector<std::string_view> composed_;  // the keys of `composedIds_`
  std::unordered_map<std::string, std::uint32_t> composedIds_;
};

}  // namespace d2s
