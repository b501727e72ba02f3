// A plan as one SELECT in the SQL of a dialect.

#include "sql/select_sql.h"

#include <algorithm>

#include "sql/sql_text.h"

namespace d2s {

namespace {

// "<>" is the SQL of both engines for "!=".
std::string_view OperatorOf(Comparison op) {
  return op == Comparison::kNotEqual ? "<>" : ComparisonName(op);
}

class SelectWriter {
 public:
  SelectWriter(const RulePlan& plan, const Program& program, const SqlNames& names,
               const SelectForm& form)
      : plan_(plan), program_(program), names_(names), form_(form) {
    // Each subquery's scans and conditions, found in one pass.
    if (plan.subqueries.empty()) return;
    scansOf_.resize(plan.subqueries.size());
    conditionsOf_.resize(plan.subqueries.size());
    for (std::uint32_t s = 0; s < plan.scans.size(); ++s) {
      if (plan.scans[s].subquery != kNone) scansOf_[plan.scans[s].subquery].push_back(s);
    }
    for (std::uint32_t c = 0; c < plan.conditions.size(); ++c) {
      if (plan.conditions[c].subquery != kNone) {
        conditionsOf_[plan.conditions[c].subquery].push_back(c);
      }
    }
  }

  void Write(std::vector<std::string>& lines);

 private:
  void AppendConstant(std::string& sql, const Arg& arg) const {
    const std::string_view text = program_.Text(arg.text);
    d2s::AppendConstant(sql, text, KindOf(text));
  }
  // A value of the rule; `inner`, with its alias, for the columns of an
  // anti-join's or aggregation's atom.
  void AppendValue(std::string& sql, const Value& value, std::string_view inner = {},
                   PredicateId innerPredicate = kNone) const;
  void AppendScanColumn(std::string& sql, std::uint32_t scan, std::uint32_t column) const;
  void AppendCondition(std::string& sql, const Condition& condition) const;
  void AppendNegation(std::string& sql, const AntiJoin& antiJoin, std::uint32_t index) const;
  void AppendAggregation(std::string& sql, const Aggregation& aggregation) const;
  void AppendAggregate(std::string& sql, Aggregate function, const std::string& value) const;
  // Program files.
  void AppendTyped(std::string& sql, const Value& value) const;
  void AppendComputation(std::string& sql, const Computation& computation) const;
  void AppendArithmetic(std::string& sql, const Computation& computation) const;
  void AppendSubquery(std::string& sql, std::uint32_t k) const;
  // The scans and conditions of a subquery.
  void AppendFrom(std::string& sql, std::uint32_t subquery) const;
  void AppendWhere(std::string& sql, std::uint32_t subquery) const;
  std::string ValueText(const Value& value) const {
    std::string text;
    AppendValue(text, value);
    return text;
  }

  const RulePlan& plan_;
  const Program& program_;
  const SqlNames& names_;
  const SelectForm& form_;
  std::vector<std::vector<std::uint32_t>> scansOf_;
  std::vector<std::vector<std::uint32_t>> conditionsOf_;
};

void SelectWriter::AppendScanColumn(std::string& sql, std::uint32_t scan,
                                    std::uint32_t column) const {
  sql += 't';
  sql += std::to_string(scan + 1);
  sql += '.';
  const Scan& s = plan_.scans[scan];
  switch (s.kind) {
    case ScanKind::kAtom:
      names_.AppendColumn(sql, s.predicate, column);
      return;
    case ScanKind::kAggregate: {
      const Aggregation& aggregation = plan_.aggregations[s.aggregation];
      if (column < aggregation.groupCount) {
        sql += 'g';
        sql += std::to_string(column + 1);
      } else {
        sql += 'a';
        sql += std::to_string(column - aggregation.groupCount + 1);
      }
      return;
    }
  }
}

void SelectWriter::AppendValue(std::string& sql, const Value& value, std::string_view inner,
                               PredicateId innerPredicate) const {
  switch (value.kind) {
    case Value::Kind::kColumn:
      AppendScanColumn(sql, value.scan, value.column);
      return;
    case Value::Kind::kInnerColumn:
      sql += inner;
      sql += '.';
      names_.AppendColumn(sql, innerPredicate, value.column);
      return;
    case Value::Kind::kConstant:
      AppendConstant(sql, value.constant);
      return;
    case Value::Kind::kTyped:
      AppendTyped(sql, value);
      return;
    case Value::Kind::kComputed:
      AppendComputation(sql, plan_.computations[value.index]);
      return;
    case Value::Kind::kAggregate:
      AppendSubquery(sql, value.index);
      return;
  }
}

void SelectWriter::AppendTyped(std::string& sql, const Value& value) const {
  AppendTypedConstant(sql, program_.Text(value.constant.text), value.type, form_.dialect);
}

void SelectWriter::AppendComputation(std::string& sql, const Computation& computation) const {
  // Arithmetic that can leave the 64 bits of an integer.
  const bool overflows = ClassOf(computation.op) == OperatorClass::kArithmetic &&
                         computation.type != ValueType::kFloat;
  if (form_.checkIntegers && overflows) {
    sql += "checked_integer(";
    AppendArithmetic(sql, computation);
    sql += ')';
    return;
  }
  AppendArithmetic(sql, computation);
}

void SelectWriter::AppendArithmetic(std::string& sql, const Computation& computation) const {
  const Value* operands = plan_.operands.data() + computation.first;
  const bool postgres = form_.dialect == Dialect::kPostgres;
  auto operand = [&](std::uint32_t k) { return ValueText(operands[k]); };
  auto infix = [&](std::string_view op) {
    sql += '(';
    for (std::uint32_t k = 0; k < computation.count; ++k) {
      if (k) {
        sql += ' ';
        sql += op;
        sql += ' ';
      }
      sql += operand(k);
    }
    sql += ')';
  };
  auto call = [&](std::string_view function) {
    sql += function;
    sql += '(';
    for (std::uint32_t k = 0; k < computation.count; ++k) {
      if (k) sql += ", ";
      sql += operand(k);
    }
    sql += ')';
  };
  const bool integral = computation.type != ValueType::kFloat;
  switch (computation.op) {
    case Operator::kAdd:
      infix("+");
      return;
    case Operator::kSubtract:
      infix("-");
      return;
    case Operator::kMultiply:
      infix("*");
      return;
    case Operator::kDivide:
    case Operator::kModulo:
      // A division by zero has no value: the rule derives nothing from it.
      sql += "(" + operand(0) + (computation.op == Operator::kDivide ? " / " : " % ") + "NULLIF(" +
             operand(1) + ", 0))";
      return;
    case Operator::kPower:
      sql += integral ? (postgres ? "CAST(power(" : "CAST(pow(") : (postgres ? "power(" : "pow(");
      sql += operand(0) + ", " + operand(1) + ")";
      if (integral) sql += postgres ? " AS bigint)" : " AS INTEGER)";
      return;
    case Operator::kNegate:
      sql += "(- " + operand(0) + ")";
      return;
    case Operator::kBitAnd:
      infix("&");
      return;
    case Operator::kBitOr:
      infix("|");
      return;
    case Operator::kBitXor:
      if (postgres) {
        infix("#");
      } else {
        sql += "((" + operand(0) + " | " + operand(1) + ") - (" + operand(0) + " & " + operand(1) +
               "))";
      }
      return;
    case Operator::kShiftLeft:
      infix("<<");
      return;
    case Operator::kShiftRight:
      infix(">>");
      return;
    case Operator::kBitNot:
      sql += "(~ " + operand(0) + ")";
      return;
    case Operator::kLogicalAnd:
      sql += "(CASE WHEN " + operand(0) + " <> 0 AND " + operand(1) + " <> 0 THEN 1 ELSE 0 END)";
      return;
    case Operator::kLogicalOr:
      sql += "(CASE WHEN " + operand(0) + " <> 0 OR " + operand(1) + " <> 0 THEN 1 ELSE 0 END)";
      return;
    case Operator::kLogicalNot:
      sql += "(CASE WHEN " + operand(0) + " = 0 THEN 1 ELSE 0 END)";
      return;
    case Operator::kMin:
    case Operator::kMax:
      if (postgres && computation.type == ValueType::kSymbol) {
        // Texts in the order of their bytes.
        sql += computation.op == Operator::kMin ? "LEAST(" : "GREATEST(";
        for (std::uint32_t k = 0; k < computation.count; ++k)
          sql += (k ? ", " : "") + operand(k) + " COLLATE \"C\"";
        sql += ')';
        return;
      }
      call(computation.op == Operator::kMin ? (postgres ? "LEAST" : "min")
                                            : (postgres ? "GREATEST" : "max"));
      return;
    case Operator::kCat:
      infix("||");
      return;
    case Operator::kStrlen:
      call("length");
      return;
    case Operator::kSubstr:
      sql += "substr(" + operand(0) + ", " + operand(1) + " + 1, " + operand(2) + ")";
      return;
    case Operator::kOrd:
      call(postgres ? "ascii" : "unicode");
      return;
    case Operator::kToString:
      sql += "CAST(" + operand(0) + (postgres ? " AS text)" : " AS TEXT)");
      return;
    case Operator::kToNumber:
    case Operator::kToUnsigned:
      sql += "CAST(" + operand(0) + (postgres ? " AS bigint)" : " AS INTEGER)");
      return;
    case Operator::kToFloat:
      sql += "CAST(" + operand(0) + (postgres ? " AS double precision)" : " AS REAL)");
      return;
  }
}

// An aggregate of a program file: a subquery of one value over the distinct
// rows of its own variables (v1, v2, ...) and its target (x), which may read
// the rule's values.
void SelectWriter::AppendSubquery(std::string& sql, std::uint32_t k) const {
  const Subquery& subquery = plan_.subqueries[k];
  const bool postgres = form_.dialect == Dialect::kPostgres;
  sql += "(SELECT ";
  switch (subquery.reduction) {
    case Reduction::kCount:
      sql += "COUNT(*)";
      break;
    case Reduction::kSum:
      // The sum of no rows is 0; PostgreSQL sums bigints as numeric.
      if (subquery.type == ValueType::kFloat) {
        sql += "COALESCE(SUM(x), 0.0)";
      } else if (postgres) {
        sql += "CAST(COALESCE(SUM(x), 0) AS bigint)";
      } else {
        sql += "COALESCE(SUM(x), 0)";
      }
      break;
    case Reduction::kMin:
    case Reduction::kMax:
      sql += subquery.reduction == Reduction::kMin ? "MIN(x" : "MAX(x";
      if (postgres && subquery.type == ValueType::kSymbol) sql += " COLLATE \"C\"";
      sql += ')';
      break;
    case Reduction::kMean:
      sql += postgres ? "CAST(AVG(x) AS double precision)" : "AVG(x)";
      break;
  }
  sql += " FROM (SELECT DISTINCT ";
  for (std::uint32_t v = 0; v < subquery.valueCount; ++v) {
    if (v) sql += ", ";
    AppendValue(sql, plan_.operands[subquery.valuesBegin + v]);
    sql += " AS v" + std::to_string(v + 1);
  }
  if (subquery.hasTarget) {
    if (subquery.valueCount) sql += ", ";
    AppendValue(sql, subquery.target);
    sql += " AS x";
  }
  if (subquery.valueCount == 0 && !subquery.hasTarget) sql += "1 AS v0";
  AppendFrom(sql, k);
  AppendWhere(sql, k);
  sql += ") AS q" + std::to_string(k + 1) + ")";
}

void SelectWriter::AppendFrom(std::string& sql, std::uint32_t subquery) const {
  bool first = true;
  for (const std::uint32_t s : scansOf_[subquery]) {
    sql += first ? " FROM " : ", ";
    first = false;
    names_.AppendSource(sql, plan_.scans[s].predicate, Rows::kAll);
    sql += " AS t" + std::to_string(s + 1);
  }
}

void SelectWriter::AppendWhere(std::string& sql, std::uint32_t subquery) const {
  bool first = true;
  for (const std::uint32_t c : conditionsOf_[subquery]) {
    sql += first ? " WHERE " : " AND ";
    first = false;
    AppendCondition(sql, plan_.conditions[c]);
  }
}

void SelectWriter::AppendAggregate(std::string& sql, Aggregate function,
                                   const std::string& value) const {
  switch (function) {
    case Aggregate::kStdev:
      switch (form_.dialect) {
        case Dialect::kPostgres:
          sql += "stddev_samp(" + value + ")";
          return;
        case Dialect::kSqlite:
          // The square root of the sample variance; NULL for fewer than
          // two rows.
          sql += "sqrt((SUM(" + value + " * " + value + ") - 1.0 * SUM(" + value + ") * SUM(" +
                 value + ") / COUNT(" + value + ")) / (COUNT(" + value + ") - 1))";
          return;
      }
      return;
    case Aggregate::kSum:
    case Aggregate::kAvg: {
      const std::string call = std::string(AggregateName(function)) + "(" + value + ")";
      switch (form_.dialect) {
        case Dialect::kPostgres:
          sql += call;
          return;
        case Dialect::kSqlite:
          // SQLite adds decimals as binary fractions: 0.1 + 0.2 would not
          // equal 0.3. A sum or mean that is no integer is rounded to 12
          // places.
          sql += "CASE WHEN typeof(" + call + ") = 'real' THEN round(" + call + ", 12) ELSE " +
                 call + " END";
          return;
      }
      return;
    }
    case Aggregate::kMin:
    case Aggregate::kMax:
    case Aggregate::kCount:
      sql += AggregateName(function);
      sql += '(';
      sql += value;
      sql += ')';
      return;
  }
}

// SUBTOTAL(p(...), [G...], [F(S, T)...]): the values of the atom made a set
// (v1, v2, ...), grouped by G, with F(S) as T: a derived table whose columns
// are the group items g1, g2, ... and then the results a1, a2, ...
void SelectWriter::AppendAggregation(std::string& sql, const Aggregation& aggregation) const {
  const PredicateId p = aggregation.atom.predicate;
  auto valueOf = [](std::uint32_t value) { return "d.v" + std::to_string(value + 1); };
  sql += "(SELECT ";
  const AggregateItem* items = plan_.items.data() + aggregation.itemsBegin;
  std::string groupBy;
  for (std::uint32_t k = 0; k < aggregation.groupCount; ++k) {
    if (!groupBy.empty()) groupBy += ", ";
    groupBy += valueOf(items[k].value);
    sql += valueOf(items[k].value) + " AS g" + std::to_string(k + 1) + ", ";
  }
  for (std::uint32_t k = 0; k < aggregation.resultCount; ++k) {
    const AggregateItem& item = items[aggregation.groupCount + k];
    AppendAggregate(sql, item.aggregate, valueOf(item.value));
    sql += " AS a" + std::to_string(k + 1) + ", ";
  }
  if (aggregation.groupCount + aggregation.resultCount == 0) sql += "1 AS one, ";
  sql.resize(sql.size() - 2);
  sql += " FROM (SELECT DISTINCT ";
  for (std::uint32_t k = 0; k < aggregation.distinctCount; ++k) {
    if (k) sql += ", ";
    sql += "s.";
    names_.AppendColumn(sql, p, plan_.distinct[aggregation.distinctBegin + k]);
    sql += " AS v" + std::to_string(k + 1);
  }
  if (aggregation.distinctCount == 0) sql += "1 AS v0";
  sql += " FROM ";
  names_.AppendSource(sql, p, Rows::kAll);
  sql += " AS s";
  for (std::uint32_t k = 0; k < aggregation.atom.conditionCount; ++k) {
    const InnerCondition& condition = plan_.innerConditions[aggregation.atom.conditionsBegin + k];
    sql += k == 0 ? " WHERE s." : " AND s.";
    names_.AppendColumn(sql, p, condition.column);
    sql += " = ";
    AppendValue(sql, condition.value, "s", p);
  }
  sql += ") AS d";
  // Without a group item an aggregate still gives a row for no input; the
  // SUBTOTAL of no input has none.
  sql += groupBy.empty() ? " HAVING COUNT(*) > 0" : " GROUP BY " + groupBy;
  sql += ")";
}

// An inner condition on a value that does not depend on the rule's row.
bool OfTheAtom(const InnerCondition& condition) {
  switch (condition.value.kind) {
    case Value::Kind::kInnerColumn:
    case Value::Kind::kConstant:
    case Value::Kind::kTyped:
      return true;
    case Value::Kind::kColumn:
    case Value::Kind::kComputed:
    case Value::Kind::kAggregate:
      return false;
  }
  return false;
}

// NOT EXISTS (SELECT 1 FROM p AS n1 WHERE n1.c = <value> ...), or
// (<value>, ...) IN (SELECT n1.c, ... FROM p AS n1 WHERE <its own
// conditions>) IS NOT TRUE, which also holds where a NULL makes IN unknown,
// as NOT EXISTS does.
void SelectWriter::AppendNegation(std::string& sql, const AntiJoin& antiJoin,
                                  std::uint32_t index) const {
  const std::string alias = "n" + std::to_string(index + 1);
  const std::span<const InnerCondition> conditions{
      plan_.innerConditions.data() + antiJoin.conditionsBegin, antiJoin.conditionCount};
  const auto correlated = static_cast<std::size_t>(std::count_if(
      conditions.begin(), conditions.end(), [](const InnerCondition& c) { return !OfTheAtom(c); }));
  const bool probe = form_.negation == Negation::kNotIn && correlated != 0;
  auto appendColumn = [&](const InnerCondition& inner) {
    sql += alias + ".";
    names_.AppendColumn(sql, antiJoin.predicate, inner.column);
  };
  auto appendInnerWhere = [&](bool ownOnly) {
    bool first = true;
    for (const InnerCondition& inner : conditions) {
      if (ownOnly && !OfTheAtom(inner)) continue;
      sql += first ? " WHERE " : " AND ";
      first = false;
      appendColumn(inner);
      sql += " = ";
      AppendValue(sql, inner.value, alias, antiJoin.predicate);
    }
  };
  if (!probe) {
    sql += "NOT EXISTS (SELECT 1 FROM ";
    names_.AppendSource(sql, antiJoin.predicate, Rows::kAll);
    sql += " AS " + alias;
    appendInnerWhere(false);
    sql += ")";
    return;
  }
  if (correlated > 1) sql += '(';
  bool first = true;
  for (const InnerCondition& inner : conditions) {
    if (OfTheAtom(inner)) continue;
    if (!first) sql += ", ";
    first = false;
    AppendValue(sql, inner.value);
  }
  if (correlated > 1) sql += ')';
  sql += " IN (SELECT ";
  first = true;
  for (const InnerCondition& inner : conditions) {
    if (OfTheAtom(inner)) continue;
    if (!first) sql += ", ";
    first = false;
    appendColumn(inner);
  }
  sql += " FROM ";
  names_.AppendSource(sql, antiJoin.predicate, Rows::kAll);
  sql += " AS " + alias;
  appendInnerWhere(true);
  sql += ") IS NOT TRUE";
}

void SelectWriter::AppendCondition(std::string& sql, const Condition& condition) const {
  switch (condition.kind) {
    case Condition::Kind::kCompare:
    case Condition::Kind::kNotCompare: {
      const bool negated = condition.kind == Condition::Kind::kNotCompare;
      if (negated) sql += "NOT (";
      AppendValue(sql, condition.left);
      // PostgreSQL orders texts by the database's collation unless told.
      if (form_.dialect == Dialect::kPostgres && condition.op != Comparison::kEqual &&
          condition.op != Comparison::kNotEqual &&
          (condition.left.type == ValueType::kSymbol ||
           condition.right.type == ValueType::kSymbol)) {
        sql += " COLLATE \"C\"";
      }
      sql += ' ';
      sql += OperatorOf(condition.op);
      sql += ' ';
      AppendValue(sql, condition.right);
      if (negated) sql += ')';
      return;
    }
    case Condition::Kind::kNotExists:
      AppendNegation(sql, plan_.antiJoins[condition.antiJoin], condition.antiJoin);
      return;
    case Condition::Kind::kContains:
      switch (form_.dialect) {
        case Dialect::kSqlite:
          sql += "instr(" + ValueText(condition.right) + ", " + ValueText(condition.left) + ") > 0";
          return;
        case Dialect::kPostgres:
          sql +=
              "strpos(" + ValueText(condition.right) + ", " + ValueText(condition.left) + ") > 0";
          return;
      }
      return;
    case Condition::Kind::kMatch:
      switch (form_.dialect) {
        case Dialect::kSqlite:
          // The run's own function: the whole text matches.
          sql += ValueText(condition.right) + " REGEXP " + ValueText(condition.left);
          return;
        case Dialect::kPostgres:
          sql += ValueText(condition.right) + " ~ ('^(?:' || " + ValueText(condition.left) +
                 " || ')$')";
          return;
      }
      return;
    case Condition::Kind::kNotNull:
      AppendValue(sql, condition.left);
      sql += " IS NOT NULL";
      return;
  }
}

void SelectWriter::Write(std::vector<std::string>& lines) {
  std::string select = form_.distinct && !plan_.fact ? "SELECT DISTINCT " : "SELECT ";
  if (plan_.projection.empty()) select += "1";
  const auto head = plan_.HeadTerms();
  for (std::size_t k = 0; k < plan_.projection.size(); ++k) {
    if (k) select += ", ";
    // On SQLite a column reference would lend the view column its
    // affinity, which can turn 1 into '1' where another view joins it.
    if (head[k].kind == Term::Kind::kVariable) {
      switch (form_.dialect) {
        case Dialect::kSqlite:
          select += '+';
          break;
        case Dialect::kPostgres:
          break;
      }
    }
    AppendValue(select, plan_.projection[k]);
  }
  lines.push_back(std::move(select));
  if (plan_.fact) return;

  const bool anyScan = std::any_of(plan_.scans.begin(), plan_.scans.end(),
                                   [](const Scan& scan) { return scan.subquery == kNone; });
  if (anyScan) {
    std::string line = "FROM ";
    auto appendScan = [&](std::uint32_t s) {
      const Scan& scan = plan_.scans[s];
      switch (scan.kind) {
        case ScanKind::kAtom:
          names_.AppendSource(line, scan.predicate, s == form_.newRows ? Rows::kNew : Rows::kAll);
          break;
        case ScanKind::kAggregate:
          AppendAggregation(line, plan_.aggregations[scan.aggregation]);
          break;
      }
      line += " AS t" + std::to_string(s + 1);
    };
    if (form_.order.empty()) {
      bool first = true;
      for (std::uint32_t s = 0; s < plan_.scans.size(); ++s) {
        if (plan_.scans[s].subquery != kNone) continue;
        if (!first) line += ", ";
        first = false;
        appendScan(s);
      }
    } else {
      for (std::size_t k = 0; k < form_.order.size(); ++k) {
        if (k) line += " CROSS JOIN ";
        appendScan(form_.order[k]);
      }
    }
    lines.push_back(std::move(line));
  }
  bool first = true;
  for (const Condition& condition : plan_.conditions) {
    if (condition.subquery != kNone) continue;
    std::string line = first ? "WHERE " : "  AND ";
    first = false;
    AppendCondition(line, condition);
    lines.push_back(std::move(line));
  }
}

}  // namespace

void AppendSelect(std::vector<std::string>& lines, const RulePlan& plan, const Program& program,
                  const SqlNames& names, const SelectForm& form) {
  SelectWriter(plan, program, names, form).Write(lines);
}

bool AppendFactValues(std::string& sql, const AnalysedProgram& analysed, std::uint32_t clause,
                      Dialect dialect) {
  const Program& program = analysed.program();
  switch (program.syntax) {
    case Syntax::kClassic: {
      const auto args = program.HeadArgsOf(program.clauses[clause]);
      for (std::size_t k = 0; k < args.size(); ++k) {
        if (k) sql += ", ";
        const std::string_view text = program.Text(args[k].text);
        d2s::AppendConstant(sql, text, KindOf(text));
      }
      return !args.empty();
    }
    case Syntax::kProgramFile: {
      const auto args = program.OperandsOf(program.rules[clause]);
      for (std::size_t k = 0; k < args.size(); ++k) {
        if (k) sql += ", ";
        AppendTypedConstant(sql, program.Text(program.exprs[args[k]].name),
                            analysed.TypeOf(args[k]), dialect);
      }
      return !args.empty();
    }
  }
  return false;
}

}  // namespace d2s
