#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/named_list.h"
#include "model/str50.h"

namespace d2s {

// 32-bit truth values as the records hold them: 0 is false, -1 is true, and
// anything but 0 reads as true.
inline constexpr std::int32_t kFalse32 = 0;
inline constexpr std::int32_t kTrue32 = -1;

// Tokenizer state.
struct TLex {
  bool pushedBack = false;
  std::string token;
  std::int32_t line = 0;
  std::int32_t row = 0;
  std::int32_t resumeState = 0;
};

// A relation: a base table of the schema, a derived predicate (a rule head),
// or a body atom of one rule.
struct Ttable {
  Str50 name;
  Str50 alias;
  std::int32_t negated = kFalse32;
  std::int32_t done = kFalse32;
  std::vector<Str50> columns;

  void AddColumn(std::string_view text) { columns.emplace_back(text); }
};

// One distinct variable or constant text of one rule.
struct Tterm {
  Str50 name;
  bool inHead = false;
  bool isConst = false;
  bool isAggregate = false;
  bool groupBy = false;
  std::int32_t column = 0;
  Str50 table;
  Str50 func;
};

// One condition of a rule. `right` comes before `op`, as in the record layout.
struct Twhere {
  std::string left;
  std::string right;
  std::string op;
  std::string table;
  bool negated = false;
};

// One rule: a clause with a body.
struct Tquery {
  Str50 head;
  NamedList<Ttable> atoms;
  NamedList<Tterm> terms;
  std::vector<Twhere> wheres;

  // Give the last element named `name`, after appending an empty one named
  // `name` (cut to 50 bytes) when none is. The reference stays valid only
  // until the next append to the same list.
  Ttable& FindOrAddAtom(std::string_view name);
  Tterm& FindOrAddTerm(std::string_view name);

  void AddAtom(const Ttable& atom) { atoms.Add(atom); }
  void AddTerm(const Tterm& term) { terms.Add(term); }
  void AddWhere(const Twhere& where) { wheres.push_back(where); }
};

// The aggregate functions of SUBTOTAL, numbered 1 to 6.
inline constexpr std::array<std::string_view, 6> AggregateNames = {"SUM", "MIN",   "MAX",
                                                                   "AVG", "STDEV", "COUNT"};

// The name of the column at 0-based `column` of the last table named `name`,
// or the empty text when there is no such table or column.
std::string_view ColumnName(const NamedList<Ttable>& tables, std::string_view name,
                            std::int32_t column);
// The name of the column at 0-based `column` of `table`, or the empty text.
std::string_view ColumnNameAt(const Ttable& table, std::int32_t column);

// Turns the ASCII letters a to z into capitals and leaves every other byte.
std::string UpperAscii(std::string_view text);

}  // namespace d2s
