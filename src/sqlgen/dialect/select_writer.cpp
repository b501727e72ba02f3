// One SELECT per clause of a derived predicate, in the SQL of a dialect.

#include "sqlgen/dialect/select_writer.h"

#include <unordered_map>

#include "sql/sql_text.h"

namespace d2s {

// Turns one clause into the lines of a single SELECT, appended to the caller's vector. A fact
// becomes its constants alone. A rule is read twice: plain atoms and SUBTOTALs first, which fill
// bound_ with the SQL of each variable's first place, then comparisons and negated atoms, which
// look variables up there. The head is written last, also from bound_, so the positive pass has to
// come first. bound_ lives for one rule, while the reading order set by SetFirst holds for every
// later rule until it is set again.
void SelectWriter::AddClause(const Clause& clause, std::vector<std::string>& lines, bool distinct) {
  if (clause.kind == ClauseKind::kRule) {
    AddRule(clause, lines, distinct);
  } else {
    AddFact(clause, lines);
  }
}

// Gives one side of a comparison. It works only after AddRule has bound the variables of the
// positive literals: at() throws for a variable that none of them holds.
std::string SelectWriter::Operand(const Arg& arg) const {
  std::string sql;
  if (Kind(arg) == ArgKind::kVariable) {
    sql = bound_.at(arg.text);
  } else {
    AppendConstant(sql, Text(arg.text), Kind(arg));
  }
  return sql;
}

// The text of value is repeated within the result on some paths, so it has to be an expression
// that gives the same value each time; Subtotal passes a plain column reference.
std::string SelectWriter::AggregateSql(Aggregate function, const std::string& value) const {
  // For the values 1 and 2 the SQLite form gives sqrt((5 - 9.0 / 2) / 1), the root of 0.5. The
  // factor 1.0 makes the division real: between integers 9 / 2 would be cut to 4. For a single row
  // the divisor COUNT - 1 is 0, which SQLite turns into NULL.
  if (function == Aggregate::kStdev) {
    if (dialect_ == Dialect::kPostgres) return "stddev_samp(" + value + ")";
    // The square root of the sample variance; NULL for fewer than two rows.
    return "sqrt((SUM(" + value + " * " + value + ") - 1.0 * SUM(" + value + ") * SUM(" + value +
           ") / COUNT(" + value + ")) / (COUNT(" + value + ") - 1))";
  }
  std::string call = std::string(AggregateName(function)) + "(" + value + ")";
  if (dialect_ == Dialect::kSqlite &&
      (function == Aggregate::kSum || function == Aggregate::kAvg)) {
    // SQLite adds decimals as binary fractions: 0.1 + 0.2 would not equal
    // 0.3. A sum or mean that is no integer is rounded to 12 places.
    call = "CASE WHEN typeof(" + call + ") = 'real' THEN round(" + call + ", 12) ELSE " + call +
           " END";
  }
  return call;
}

// SUBTOTAL(p(...), [G...], [F(S, T)...]): the bindings of the literal made a
// set, grouped by G, with F(S) as T: a derived table whose columns are the
// group items g1, g2, ... and then the results a1, a2, ...
std::string SelectWriter::Subtotal(const Literal& subtotal, SubtotalColumns& columns) {
  // The literal that a SUBTOTAL ranges over is stored right after it in Program::literals, so the
  // argument must be a reference into that array and not a copy.
  const Literal& inner = *(&subtotal + 1);
  const NameId p = inner.head.text;
  auto columnOf = [&](std::uint32_t j) {
    std::string sql = "s.";
    relations_.AppendColumn(sql, p, j);
    return sql;
  };
  // Each variable's first place in the literal, and its number there
  // (v1, v2, ...).
  std::unordered_map<NameId, std::pair<std::uint32_t, std::size_t>> variables;
  std::vector<std::string> conditions;
  std::string distinct;
  const auto args = program_.ArgsOf(inner);
  for (std::uint32_t j = 0; j < args.size(); ++j) {
    const ArgKind kind = Kind(args[j]);
    // A column under an anonymous argument stays out of the DISTINCT list, so rows that differ
    // only there count once: for p(X, _) the rows (1, 'a') and (1, 'b') are one binding.
    if (kind == ArgKind::kAnonymous) continue;
    if (kind != ArgKind::kVariable) {
      std::string condition = columnOf(j) + " = ";
      AppendConstant(condition, Text(args[j].text), kind);
      conditions.push_back(std::move(condition));
      continue;
    }
    // For p(X, _, X, Y) X is stored as place 0, number 1, and Y as place 3, number 2; the second X
    // only adds the condition that column 2 equals column 0. The numbers count variables, not
    // positions.
    const auto [at, fresh] = variables.emplace(args[j].text, std::pair(j, variables.size() + 1));
    if (!fresh) {
      conditions.push_back(columnOf(j) + " = " + columnOf(at->second.first));
      continue;
    }
    if (!distinct.empty()) distinct += ", ";
    distinct += columnOf(j) + " AS v" + std::to_string(at->second.second);
  }
  // Without variables there is still one binding, the empty one, if any row matches. A constant
  // column lets DISTINCT reduce the matches to that one row.
  if (distinct.empty()) distinct = "1 AS v0";
  std::string sql = "(SELECT ";
  // Outside the inner SELECT only the columns of d are visible, so items refer to v1, v2, ... and
  // not to the table. at() throws for a name that is no variable of the inner literal, so group
  // items and aggregated variables must occur in it.
  auto valueOf = [&](NameId variable) {
    return "d.v" + std::to_string(variables.at(variable).second);
  };
  std::string groupBy;
  std::string results;
  // SUBTOTAL(p(X, Y), [X], [F(Y, T)]) selects d.v1 AS g1 and F over d.v2 AS a1, with d.v1 in GROUP
  // BY; columns then holds X as the first group and T as the first result, which AddRule pairs
  // with g1 and a1 by position.
  for (const SubtotalItem& item : program_.ItemsOf(subtotal)) {
    const auto itemArgs = program_.ArgsOf(item);
    if (item.group) {
      for (const Arg& arg : itemArgs) {
        if (!groupBy.empty()) groupBy += ", ";
        groupBy += valueOf(arg.text);
        columns.groups.push_back(arg.text);
        sql += valueOf(arg.text) + " AS g" + std::to_string(columns.groups.size()) + ", ";
      }
    } else {
      columns.results.push_back(itemArgs[1].text);
      results += AggregateSql(item.aggregate, valueOf(itemArgs[0].text)) + " AS a" +
                 std::to_string(columns.results.size()) + ", ";
    }
  }
  sql += results;
  // The select list may not be empty, and the next line cuts the final comma and space, so at
  // least one item has to stand there.
  if (columns.groups.empty() && columns.results.empty()) sql += "1 AS one, ";
  sql.resize(sql.size() - 2);
  sql += " FROM (SELECT DISTINCT " + distinct + " FROM ";
  relations_.AppendSource(sql, IndexOf(inner));
  sql += " AS s";
  for (std::size_t c = 0; c < conditions.size(); ++c)
    sql += (c == 0 ? " WHERE " : " AND ") + conditions[c];
  sql += ") AS d";
  // Without a group item an aggregate still gives a row for no input; the
  // SUBTOTAL of no input has none.
  sql += groupBy.empty() ? " HAVING COUNT(*) > 0" : " GROUP BY " + groupBy;
  sql += ")";
  return sql;
}

// Collects the tables with their variables, then searches breadth first from the start table. For
// a(X), b(Y), c(X, Y) starting at a, X leads to c and Y then to b: a, c, b. Read in body order, b
// would be joined to a with no condition between them.
std::vector<std::uint32_t> ReadingOrder(const Program& program, const Clause& clause,
                                        std::uint32_t first) {
  // The tables of the rule and the variables each one binds.
  std::vector<std::uint32_t> tables;
  std::vector<std::vector<NameId>> variablesOf;
  std::unordered_map<NameId, std::vector<std::size_t>> tablesOf;
  std::size_t start = 0;
  for (std::uint32_t i = clause.firstLiteral; i < program.LiteralEnd(clause);) {
    const Literal& literal = program.literals[i];
    const std::uint32_t at = i;
    i = literal.end;
    if (literal.kind != LiteralKind::kAtom && literal.kind != LiteralKind::kSubtotal) continue;
    // If no table of the body has the index first, as with kFirstInBody, start stays 0 and the
    // first table of the body leads.
    if (at == first) start = tables.size();
    tables.push_back(at);
    variablesOf.emplace_back();
    auto add = [&](const Arg& arg) {
      if (KindOf(program.Text(arg.text)) != ArgKind::kVariable) return;
      variablesOf.back().push_back(arg.text);
      tablesOf[arg.text].push_back(tables.size() - 1);
    };
    if (literal.kind == LiteralKind::kAtom) {
      for (const Arg& arg : program.ArgsOf(literal))
        add(arg);
    } else {
      for (const SubtotalItem& item : program.ItemsOf(literal)) {
        const auto args = program.ArgsOf(item);
        if (item.group) {
          for (const Arg& arg : args)
            add(arg);
        } else {
          // Only the result variable is visible outside a SUBTOTAL; the aggregated one, args[0],
          // joins nothing in the rule.
          add(args[1]);
        }
      }
    }
  }
  if (tables.empty()) return tables;
  std::vector<bool> placed(tables.size(), false);
  std::vector<std::uint32_t> order;
  order.reserve(tables.size());
  std::size_t next = 0;  // the next table of the body to start from
  while (order.size() < tables.size()) {
    // The vector order is also the queue of the search: read runs over the tables just placed
    // while the loop appends more behind them. Each turn of the outer loop handles one group of
    // tables linked by variables.
    std::size_t read = order.size();
    placed[start] = true;
    order.push_back(static_cast<std::uint32_t>(start));
    for (; read < order.size(); ++read) {
      for (const NameId variable : variablesOf[order[read]]) {
        auto& sharing = tablesOf[variable];
        for (const std::size_t k : sharing) {
          if (!placed[k]) {
            placed[k] = true;
            order.push_back(static_cast<std::uint32_t>(k));
          }
        }
        sharing.clear();  // each variable leads on once
      }
    }
    // Tables are never taken back, so next only moves forward. Once all are placed it equals the
    // size, and the outer loop ends before start is used again.
    while (next < tables.size() && placed[next])
      ++next;
    start = next;
  }
  // Up to here order holds positions in tables; the caller needs literal indexes.
  for (std::uint32_t& k : order)
    k = tables[k];
  return order;
}

void SelectWriter::AddRule(const Clause& clause, std::vector<std::string>& lines, bool distinct) {
  // The writer serves many clauses, and a variable left from the last one would be joined to an
  // alias that this SELECT does not have.
  bound_.clear();
  std::vector<std::string> from;
  std::vector<std::uint32_t> literalOf;  // of each FROM item
  std::vector<std::string> where;
  // The first place of a variable is remembered, each later one becomes a condition: for p(X),
  // q(X) the column of t1 is bound and the WHERE part gets the column of t2 = the column of t1.
  auto bindOrJoin = [&](NameId variable, const std::string& sql) {
    const auto [at, fresh] = bound_.emplace(variable, sql);
    if (!fresh) where.push_back(sql + " = " + at->second);
  };

  // Plain atoms and SUBTOTALs bind the variables, at their first place.
  std::uint32_t tables = 0;
  for (std::uint32_t i = clause.firstLiteral; i < program_.LiteralEnd(clause);) {
    const Literal& literal = program_.literals[i];
    // Going on at end, not at the next index, passes over the literal inside a SUBTOTAL, which
    // would otherwise be read as a table of the rule itself.
    i = literal.end;
    if (literal.kind != LiteralKind::kAtom && literal.kind != LiteralKind::kSubtotal) continue;
    const std::string alias = "t" + std::to_string(++tables);
    literalOf.push_back(IndexOf(literal));
    if (literal.kind == LiteralKind::kSubtotal) {
      SubtotalColumns columns;
      from.push_back(Subtotal(literal, columns) + " AS " + alias);
      for (std::size_t k = 0; k < columns.groups.size(); ++k)
        bindOrJoin(columns.groups[k], alias + ".g" + std::to_string(k + 1));
      for (std::size_t k = 0; k < columns.results.size(); ++k)
        bindOrJoin(columns.results[k], alias + ".a" + std::to_string(k + 1));
      continue;
    }
    const NameId p = literal.head.text;
    std::string item;
    relations_.AppendSource(item, IndexOf(literal));
    from.push_back(item + " AS " + alias);
    const auto args = program_.ArgsOf(literal);
    for (std::uint32_t j = 0; j < args.size(); ++j) {
      std::string column = alias + ".";
      relations_.AppendColumn(column, p, j);
      const ArgKind kind = Kind(args[j]);
      if (kind == ArgKind::kVariable) {
        bindOrJoin(args[j].text, column);
      } else if (kind != ArgKind::kAnonymous) {
        column += " = ";
        AppendConstant(column, Text(args[j].text), kind);
        where.push_back(std::move(column));
      }
    }
  }

  // Negated atoms and comparisons, in the order of the body.
  std::uint32_t negations = 0;
  // This needs a pass of its own, since a positive literal further on in the body may bind a
  // variable used here. Read too early, a comparison would find no binding and a negated atom
  // would take the variable for its own.
  for (std::uint32_t i = clause.firstLiteral; i < program_.LiteralEnd(clause);) {
    const Literal& literal = program_.literals[i];
    i = literal.end;
    if (literal.kind == LiteralKind::kComparison ||
        literal.kind == LiteralKind::kNegatedComparison) {
      const auto args = program_.ArgsOf(literal);
      std::string op(Text(literal.head.text));
      // Other operators go into the SQL as they are written; this spelling is no SQL operator.
      if (op == "=>") op = ">=";
      std::string condition = Operand(args[0]) + " " + op + " " + Operand(args[1]);
      if (literal.kind == LiteralKind::kNegatedComparison) condition = "NOT (" + condition + ")";
      where.push_back(std::move(condition));
      continue;
    }
    if (literal.kind != LiteralKind::kNegatedAtom) continue;
    const NameId p = literal.head.text;
    const std::string alias = "n" + std::to_string(++negations);
    std::string sql = "NOT EXISTS (SELECT 1 FROM ";
    relations_.AppendSource(sql, IndexOf(literal));
    sql += " AS " + alias;
    // Variables that no positive literal binds belong to this one negated atom. With X bound, the
    // negation of q(X, Z, Z) asks that no row of q has X in its first column and equal values in
    // the other two; a Z in another negated atom is unrelated.
    std::unordered_map<NameId, std::string> local;
    const char* joiner = " WHERE ";
    const auto args = program_.ArgsOf(literal);
    for (std::uint32_t j = 0; j < args.size(); ++j) {
      std::string column = alias + ".";
      relations_.AppendColumn(column, p, j);
      const ArgKind kind = Kind(args[j]);
      std::string condition;
      if (kind == ArgKind::kVariable) {
        const auto outer = bound_.find(args[j].text);
        if (outer != bound_.end()) {
          condition = column + " = " + outer->second;
        } else {
          const auto [at, fresh] = local.emplace(args[j].text, column);
          if (!fresh) condition = column + " = " + at->second;
        }
      } else if (kind != ArgKind::kAnonymous) {
        condition = column + " = ";
        AppendConstant(condition, Text(args[j].text), kind);
      }
      // An anonymous argument or the first place of a local variable restricts nothing. The joiner
      // then stays as it is, so WHERE comes before the first real condition.
      if (condition.empty()) continue;
      sql += joiner + condition;
      joiner = " AND ";
    }
    sql += ")";
    where.push_back(std::move(sql));
  }

  std::string select = distinct ? "SELECT DISTINCT " : "SELECT ";
  const auto head = program_.HeadArgsOf(clause);
  // A head without arguments still needs a column: a row with 1 says that the predicate holds, no
  // row that it does not.
  if (head.empty()) select += "1";
  for (std::size_t k = 0; k < head.size(); ++k) {
    if (k) select += ", ";
    if (Kind(head[k]) == ArgKind::kVariable) {
      // On SQLite a column reference would lend the view column its
      // affinity, which can turn 1 into '1' where another view joins it.
      if (dialect_ == Dialect::kSqlite) select += '+';
      select += bound_.at(head[k].text);
    } else {
      AppendConstant(select, Text(head[k].text), Kind(head[k]));
    }
  }
  lines.push_back(std::move(select));
  // A rule of comparisons and negations only has no table to read; its SELECT goes without FROM
  // and gives one row if the conditions hold.
  if (!from.empty()) {
    std::string line = "FROM ";
    const char* separator = ", ";
    // Aliases were given in body order and move along with their items, so the conditions already
    // written stay valid: a(X), b(Y), c(X, Y) may become t1, t3, t2.
    if (first_ != kAnyOrder) {
      std::unordered_map<std::uint32_t, std::size_t> itemOf;
      for (std::size_t k = 0; k < literalOf.size(); ++k)
        itemOf.emplace(literalOf[k], k);
      std::vector<std::string> ordered;
      ordered.reserve(from.size());
      // ReadingOrder picks the same kinds of literals as the first pass above and returns each
      // once, so every lookup succeeds and no item is moved from twice.
      for (const std::uint32_t literal : ReadingOrder(program_, clause, first_))
        ordered.push_back(std::move(from[itemOf.at(literal)]));
      from = std::move(ordered);
      separator = " CROSS JOIN ";
    }
    for (std::size_t k = 0; k < from.size(); ++k)
      line += (k ? separator : "") + from[k];
    lines.push_back(std::move(line));
  }
  for (std::size_t k = 0; k < where.size(); ++k)
    lines.push_back((k ? "  AND " : "WHERE ") + where[k]);
}

// A fact reads no table and gives exactly one row, so it needs neither bindings nor DISTINCT; its
// head arguments are all written as constants.
void SelectWriter::AddFact(const Clause& clause, std::vector<std::string>& lines) {
  std::string select = "SELECT ";
  const auto head = program_.HeadArgsOf(clause);
  if (head.empty()) select += "1";
  for (std::size_t k = 0; k < head.size(); ++k) {
    if (k) select += ", ";
    AppendConstant(select, Text(head[k].text), Kind(head[k]));
  }
  lines.push_back(std::move(select));
}

}  // namespace d2s
