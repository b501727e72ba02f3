// The script of a dialect: INSERTs for the facts of schema tables, one view
// per derived predicate in an order in which every view comes after the
// views it reads, and a query of each view.

#include "sqlgen/dialect/script_writer.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "sqlgen/dialect/analysis.h"
#include "sqlgen/dialect/sql_text.h"

namespace d2s {

namespace {

// Where a variable is first bound in a rule's body: a place of a plain atom,
// or a group item of a SUBTOTAL (the place of its inner atom).
struct Binding {
  const Literal* atom = nullptr;
  std::uint32_t position = 0;
};

class ScriptWriter {
 public:
  ScriptWriter(const Program& program, Dialect dialect, TranslatorOutput& output)
      : program_(program), dialect_(dialect), output_(output), predicates_(program) {}

  void Write();

 private:
  std::string_view Text(NameId id) const { return program_.Text(id); }
  ArgKind Kind(const Arg& arg) const { return KindOf(Text(arg.text)); }
  const Predicate& PredicateOf(NameId name) const { return *predicates_.Find(name); }
  // The name of the column at `position` of a table or view.
  std::string_view ColumnName(const Predicate& p, std::uint32_t position) const;
  void NameColumns(Predicate& p);
  std::unordered_map<NameId, Binding> FirstBindings(const Clause& clause) const;

  void WriteInserts();
  void WriteView(const Predicate& p);
  void AddRule(const Clause& clause, std::vector<std::string>& lines);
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
  TranslatorOutput& output_;
  Predicates predicates_;
  std::unordered_map<NameId, std::string> bound_;
};

std::string_view ScriptWriter::ColumnName(const Predicate& p, std::uint32_t position) const {
  if (p.schema) {
    return Text(program_.ColumnsOf(program_.tables[static_cast<std::size_t>(p.table)])[position]);
  }
  return p.columns[position];
}

// Where each variable of a rule is first bound, in one pass over the body:
// a plain atom's place, a group item's place in its literal, or nowhere
// with a name (an aggregate's result).
std::unordered_map<NameId, Binding> ScriptWriter::FirstBindings(const Clause& clause) const {
  std::unordered_map<NameId, Binding> first;
  for (std::uint32_t i = clause.firstLiteral; i < program_.LiteralEnd(clause);) {
    const Literal& literal = program_.literals[i];
    if (literal.kind == LiteralKind::kAtom) {
      const auto args = program_.ArgsOf(literal);
      for (std::uint32_t j = 0; j < args.size(); ++j)
        first.emplace(args[j].text, Binding{&literal, j});
    } else if (literal.kind == LiteralKind::kSubtotal) {
      const Literal& inner = program_.literals[i + 1];
      std::unordered_map<NameId, std::uint32_t> inside;
      const auto innerArgs = program_.ArgsOf(inner);
      for (std::uint32_t j = 0; j < innerArgs.size(); ++j)
        inside.emplace(innerArgs[j].text, j);
      for (const SubtotalItem& item : program_.ItemsOf(literal)) {
        const auto args = program_.ArgsOf(item);
        if (item.function != 0) {
          first.emplace(args[1].text, Binding{});
          continue;
        }
        for (const Arg& arg : args) {
          const auto at = inside.find(arg.text);
          first.emplace(arg.text, at == inside.end() ? Binding{} : Binding{&inner, at->second});
        }
      }
    }
    i = literal.end;
  }
  return first;
}

// A view's columns are named after the columns that the first rule's head
// arguments are bound to, when such a name is a plain identifier, not c and
// digits, and no other argument of the head gets it (in any letter case);
// otherwise c1, c2, ... by position. A view without arguments has the one
// column `holds`.
void ScriptWriter::NameColumns(Predicate& p) {
  if (p.arity == 0) {
    p.columns = {"holds"};
    return;
  }
  std::vector<std::string> names(p.arity);
  const auto rule = std::find_if(p.clauses.begin(), p.clauses.end(), [&](std::uint32_t c) {
    return program_.clauses[c].kind == ClauseKind::kRule;
  });
  if (rule != p.clauses.end()) {
    const Clause& clause = program_.clauses[*rule];
    const auto args = program_.HeadArgsOf(clause);
    const auto bindings = FirstBindings(clause);
    for (std::uint32_t i = 0; i < args.size(); ++i) {
      if (Kind(args[i]) != ArgKind::kVariable) continue;
      const auto found = bindings.find(args[i].text);
      if (found == bindings.end() || found->second.atom == nullptr) continue;
      const Binding& binding = found->second;
      const std::string_view name =
          ColumnName(PredicateOf(binding.atom->head.text), binding.position);
      const bool numbered =
          name.size() > 1 && (name[0] == 'c' || name[0] == 'C') &&
          std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
      if (IsPlainIdentifier(name) && !numbered) names[i] = name;
    }
  }
  auto lower = [](std::string s) {
    for (char& c : s) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
  };
  std::unordered_map<std::string, int> seen;
  for (const std::string& name : names) {
    if (!name.empty()) ++seen[lower(name)];
  }
  p.columns.resize(p.arity);
  for (std::uint32_t i = 0; i < p.arity; ++i) {
    const bool unique = !names[i].empty() && seen[lower(names[i])] == 1;
    p.columns[i] = unique ? names[i] : "c" + std::to_string(i + 1);
  }
}

std::string ScriptWriter::Operand(const Arg& arg) const {
  std::string sql;
  if (Kind(arg) == ArgKind::kVariable) {
    sql = bound_.at(arg.text);
  } else {
    AppendConstant(sql, Text(arg.text), Kind(arg));
  }
  return sql;
}

std::string ScriptWriter::Aggregate(std::uint8_t function, const std::string& value) const {
  if (function == 5) {
    if (dialect_ == Dialect::kPostgres) return "stddev_samp(" + value + ")";
    // The square root of the sample variance; NULL for fewer than two rows.
    return "sqrt((SUM(" + value + " * " + value + ") - 1.0 * SUM(" + value + ") * SUM(" + value +
           ") / COUNT(" + value + ")) / (COUNT(" + value + ") - 1))";
  }
  std::string call = std::string(AggregateNames[function - 1]) + "(" + value + ")";
  if (dialect_ == Dialect::kSqlite && (function == 1 || function == 4)) {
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
std::string ScriptWriter::Subtotal(const Literal& subtotal, SubtotalColumns& columns) {
  const Literal& inner = *(&subtotal + 1);
  const Predicate& p = PredicateOf(inner.head.text);
  auto columnOf = [&](std::uint32_t j) {
    std::string sql = "s.";
    AppendIdentifier(sql, ColumnName(p, j));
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
    if (kind == ArgKind::kAnonymous) continue;
    if (kind != ArgKind::kVariable) {
      std::string condition = columnOf(j) + " = ";
      AppendConstant(condition, Text(args[j].text), kind);
      conditions.push_back(std::move(condition));
      continue;
    }
    const auto [at, fresh] = variables.emplace(args[j].text, std::pair(j, variables.size() + 1));
    if (!fresh) {
      conditions.push_back(columnOf(j) + " = " + columnOf(at->second.first));
      continue;
    }
    if (!distinct.empty()) distinct += ", ";
    distinct += columnOf(j) + " AS v" + std::to_string(at->second.second);
  }
  if (distinct.empty()) distinct = "1 AS v0";
  std::string sql = "(SELECT ";
  auto valueOf = [&](NameId variable) {
    return "d.v" + std::to_string(variables.at(variable).second);
  };
  std::string groupBy;
  std::string results;
  for (const SubtotalItem& item : program_.ItemsOf(subtotal)) {
    const auto itemArgs = program_.ArgsOf(item);
    if (item.function == 0) {
      for (const Arg& arg : itemArgs) {
        if (!groupBy.empty()) groupBy += ", ";
        groupBy += valueOf(arg.text);
        columns.groups.push_back(arg.text);
        sql += valueOf(arg.text) + " AS g" + std::to_string(columns.groups.size()) + ", ";
      }
    } else {
      columns.results.push_back(itemArgs[1].text);
      results += Aggregate(item.function, valueOf(itemArgs[0].text)) + " AS a" +
                 std::to_string(columns.results.size()) + ", ";
    }
  }
  sql += results;
  if (columns.groups.empty() && columns.results.empty()) sql += "1 AS one, ";
  sql.resize(sql.size() - 2);
  sql += " FROM (SELECT DISTINCT " + distinct + " FROM ";
  AppendIdentifier(sql, Text(p.name));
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

void ScriptWriter::AddRule(const Clause& clause, std::vector<std::string>& lines) {
  bound_.clear();
  std::vector<std::string> from;
  std::vector<std::string> where;
  auto bindOrJoin = [&](NameId variable, const std::string& sql) {
    const auto [at, fresh] = bound_.emplace(variable, sql);
    if (!fresh) where.push_back(sql + " = " + at->second);
  };

  // Plain atoms and SUBTOTALs bind the variables, at their first place.
  std::uint32_t tables = 0;
  for (std::uint32_t i = clause.firstLiteral; i < program_.LiteralEnd(clause);) {
    const Literal& literal = program_.literals[i];
    i = literal.end;
    if (literal.kind != LiteralKind::kAtom && literal.kind != LiteralKind::kSubtotal) continue;
    const std::string alias = "t" + std::to_string(++tables);
    if (literal.kind == LiteralKind::kSubtotal) {
      SubtotalColumns columns;
      from.push_back(Subtotal(literal, columns) + " AS " + alias);
      for (std::size_t k = 0; k < columns.groups.size(); ++k)
        bindOrJoin(columns.groups[k], alias + ".g" + std::to_string(k + 1));
      for (std::size_t k = 0; k < columns.results.size(); ++k)
        bindOrJoin(columns.results[k], alias + ".a" + std::to_string(k + 1));
      continue;
    }
    const Predicate& p = PredicateOf(literal.head.text);
    std::string item;
    AppendIdentifier(item, Text(p.name));
    from.push_back(item + " AS " + alias);
    const auto args = program_.ArgsOf(literal);
    for (std::uint32_t j = 0; j < args.size(); ++j) {
      std::string column = alias + ".";
      AppendIdentifier(column, ColumnName(p, j));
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
  for (std::uint32_t i = clause.firstLiteral; i < program_.LiteralEnd(clause);) {
    const Literal& literal = program_.literals[i];
    i = literal.end;
    if (literal.kind == LiteralKind::kComparison ||
        literal.kind == LiteralKind::kNegatedComparison) {
      const auto args = program_.ArgsOf(literal);
      std::string op(Text(literal.head.text));
      if (op == "=>") op = ">=";
      std::string condition = Operand(args[0]) + " " + op + " " + Operand(args[1]);
      if (literal.kind == LiteralKind::kNegatedComparison) condition = "NOT (" + condition + ")";
      where.push_back(std::move(condition));
      continue;
    }
    if (literal.kind != LiteralKind::kNegatedAtom) continue;
    const Predicate& p = PredicateOf(literal.head.text);
    const std::string alias = "n" + std::to_string(++negations);
    std::string sql = "NOT EXISTS (SELECT 1 FROM ";
    AppendIdentifier(sql, Text(p.name));
    sql += " AS " + alias;
    std::unordered_map<NameId, std::string> local;
    const char* joiner = " WHERE ";
    const auto args = program_.ArgsOf(literal);
    for (std::uint32_t j = 0; j < args.size(); ++j) {
      std::string column = alias + ".";
      AppendIdentifier(column, ColumnName(p, j));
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
      if (condition.empty()) continue;
      sql += joiner + condition;
      joiner = " AND ";
    }
    sql += ")";
    where.push_back(std::move(sql));
  }

  std::string select = "SELECT DISTINCT ";
  const auto head = program_.HeadArgsOf(clause);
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
  if (!from.empty()) {
    std::string line = "FROM ";
    for (std::size_t k = 0; k < from.size(); ++k)
      line += (k ? ", " : "") + from[k];
    lines.push_back(std::move(line));
  }
  for (std::size_t k = 0; k < where.size(); ++k)
    lines.push_back((k ? "  AND " : "WHERE ") + where[k]);
}

void ScriptWriter::AddFact(const Clause& clause, std::vector<std::string>& lines) {
  std::string select = "SELECT ";
  const auto head = program_.HeadArgsOf(clause);
  if (head.empty()) select += "1";
  for (std::size_t k = 0; k < head.size(); ++k) {
    if (k) select += ", ";
    AppendConstant(select, Text(head[k].text), Kind(head[k]));
  }
  lines.push_back(std::move(select));
}

void ScriptWriter::WriteView(const Predicate& p) {
  std::vector<std::string> lines;
  std::string create = "CREATE VIEW ";
  AppendIdentifier(create, Text(p.name));
  create += " (";
  for (std::size_t k = 0; k < p.columns.size(); ++k) {
    if (k) create += ", ";
    AppendIdentifier(create, p.columns[k]);
  }
  create += ") AS";
  lines.push_back(std::move(create));
  bool first = true;
  for (const std::uint32_t c : p.clauses) {
    if (!first) lines.push_back("UNION");
    first = false;
    const Clause& clause = program_.clauses[c];
    if (clause.kind == ClauseKind::kRule) {
      AddRule(clause, lines);
    } else {
      AddFact(clause, lines);
    }
    // Only the view's last line is still to change: the others go now.
    for (std::size_t k = 0; k + 1 < lines.size(); ++k)
      output_.AddLine(lines[k]);
    lines.erase(lines.begin(), lines.end() - 1);
  }
  lines.back() += ';';
  for (const std::string& line : lines)
    output_.AddLine(line);
  output_.AddLine("");
}

void ScriptWriter::WriteInserts() {
  bool any = false;
  for (const Clause& clause : program_.clauses) {
    const Predicate& p = PredicateOf(clause.head.text);
    if (!p.schema || clause.kind != ClauseKind::kFact) continue;
    std::string sql = "INSERT INTO ";
    AppendIdentifier(sql, Text(p.name));
    sql += " (";
    for (std::uint32_t k = 0; k < p.arity; ++k) {
      if (k) sql += ", ";
      AppendIdentifier(sql, ColumnName(p, k));
    }
    sql += ") VALUES (";
    const auto head = program_.HeadArgsOf(clause);
    for (std::size_t k = 0; k < head.size(); ++k) {
      if (k) sql += ", ";
      AppendConstant(sql, Text(head[k].text), Kind(head[k]));
    }
    sql += ");";
    output_.AddLine(sql);
    any = true;
  }
  if (any) output_.AddLine("");
}

void ScriptWriter::Write() {
  WriteInserts();
  const std::vector<std::uint32_t> order = predicates_.Order(program_, nullptr);
  for (const std::uint32_t p : order)
    NameColumns(predicates_.all()[p]);
  for (const std::uint32_t p : order)
    WriteView(predicates_.all()[p]);
  std::vector<std::uint32_t> byFile = order;
  std::sort(byFile.begin(), byFile.end(), [&](std::uint32_t a, std::uint32_t b) {
    return predicates_.all()[a].firstClause < predicates_.all()[b].firstClause;
  });
  for (const std::uint32_t p : byFile) {
    std::string sql = "SELECT * FROM ";
    AppendIdentifier(sql, Text(predicates_.all()[p].name));
    sql += ';';
    output_.AddLine(sql);
  }
}

}  // namespace

void WriteScript(const Program& program, Dialect dialect, TranslatorOutput& output) {
  ScriptWriter writer(program, dialect, output);
  writer.Write();
}

}  // namespace d2s
