// The plan of a program file's rule: its atoms as scans in the order of the
// body, its variables' values (a column, or a value computed from others),
// its comparisons, negations and constraints as conditions, and each
// aggregate as a subquery with scans and conditions of its own.

#include "plan/rule_planner.h"

#include <algorithm>

namespace d2s {

namespace {}  // namespace

Value RulePlanner::ColumnOf(const RulePlan& plan, std::uint32_t scan, std::uint32_t column) const {
  Value value;
  value.kind = Value::Kind::kColumn;
  value.scan = scan;
  value.column = column;
  const Program& program = analysed_.program();
  const Predicate& predicate = analysed_.predicate(plan.scans[scan].predicate);
  value.type =
      program.ColumnTypesOf(program.tables[static_cast<std::size_t>(predicate.table)])[column];
  return value;
}

void RulePlanner::Plan(std::uint32_t r, RulePlan& plan) {
  const Program& program = analysed_.program();
  const Rule& rule = program.rules[r];
  plan.Clear();
  plan.clause = r;
  plan.head = analysed_.Find(rule.head);
  plan.fact = rule.fact;
  bindings_ = analysed_.VariablesOf(r);
  plan.variableCount = static_cast<std::uint32_t>(bindings_.size());
  // The variables by scope, for the scopes to find their own at once.
  byScope_.clear();
  for (std::uint32_t v = 0; v < bindings_.size(); ++v)
    byScope_.push_back({bindings_[v].scope, v});
  std::sort(byScope_.begin(), byScope_.end());
  values_.assign(bindings_.size(), Value{});
  known_.assign(bindings_.size(), false);

  if (!rule.fact) PlanScope(program.BodyOf(rule), kNone, kNone, plan);
  plan.headBegin = static_cast<std::uint32_t>(plan.terms.size());
  for (const std::uint32_t e : program.OperandsOf(rule)) {
    plan.terms.push_back(TermOf(e));
    const Value value = ValueOf(e, plan);
    plan.projection.push_back(value);
    // (A variable's value is checked where it is bound.)
    if (program.exprs[e].kind != ExprKind::kVariable && MayBeNull(value, plan)) {
      AddNotNull(value, kNone, plan);
    }
  }
}

std::span<const std::pair<std::uint32_t, std::uint32_t>> RulePlanner::VariablesOf(
    std::uint32_t scope) const {
  const auto range =
      std::equal_range(byScope_.begin(), byScope_.end(), std::pair{scope, std::uint32_t{0}},
                       [](const auto& a, const auto& b) { return a.first < b.first; });
  return {range.first, range.second};
}

Term RulePlanner::TermOf(std::uint32_t e) const {
  switch (analysed_.program().exprs[e].kind) {
    case ExprKind::kVariable:
      return Term{Term::Kind::kVariable, analysed_.VariableOf(e), {}};
    case ExprKind::kAnonymous:
      return Term{Term::Kind::kAnonymous, 0, {}};
    case ExprKind::kInteger:
    case ExprKind::kFloat:
    case ExprKind::kString:
    case ExprKind::kOperator:
    case ExprKind::kAggregate:
      return Term{Term::Kind::kConstant, 0, {}};
  }
  return Term{};
}

void RulePlanner::AddNotNull(const Value& value, std::uint32_t subquery, RulePlan& plan) {
  Condition condition;
  condition.kind = Condition::Kind::kNotNull;
  condition.left = value;
  condition.subquery = subquery;
  plan.conditions.push_back(condition);
}

bool RulePlanner::MayBeNull(const Value& value, const RulePlan& plan) const {
  switch (value.kind) {
    case Value::Kind::kColumn:
    case Value::Kind::kInnerColumn:
    case Value::Kind::kConstant:
    case Value::Kind::kTyped:
      return false;
    case Value::Kind::kComputed: {
      const Computation& computation = plan.computations[value.index];
      if (computation.op == Operator::kDivide || computation.op == Operator::kModulo) return true;
      for (std::uint32_t k = 0; k < computation.count; ++k) {
        if (MayBeNull(plan.operands[computation.first + k], plan)) return true;
      }
      return false;
    }
    case Value::Kind::kAggregate:
      switch (plan.subqueries[value.index].reduction) {
        case Aggregate::kCount:
        case Aggregate::kSum:
          return false;
        case Aggregate::kMin:
        case Aggregate::kMax:
        case Aggregate::kMean:
        case Aggregate::kStdev:
          return true;
      }
      return true;
  }
  return true;
}

Value RulePlanner::VariableValue(std::uint32_t v, RulePlan& plan) {
  if (known_[v]) return values_[v];
  const Binding& binding = bindings_[v];
  // A column binding is known once its atom is scanned, which comes before
  // any use; an equality's value is computed where it is first needed.
  Value value;
  if (binding.how == Binding::How::kEquality) {
    const Program& program = analysed_.program();
    const auto sides = program.OperandsOf(program.body[binding.literal]);
    value = ValueOf(sides[binding.position], plan);
  }
  values_[v] = value;
  known_[v] = true;
  return value;
}

Value RulePlanner::ValueOf(std::uint32_t e, RulePlan& plan) {
  const Program& program = analysed_.program();
  const Expr& expr = program.exprs[e];
  Value value;
  value.type = analysed_.TypeOf(e);
  switch (expr.kind) {
    case ExprKind::kVariable:
      return VariableValue(analysed_.VariableOf(e), plan);
    case ExprKind::kAnonymous:
    case ExprKind::kInteger:
    case ExprKind::kFloat:
    case ExprKind::kString:
      value.kind = Value::Kind::kTyped;
      value.constant = Arg{expr.name, expr.at};
      return value;
    case ExprKind::kOperator: {
      // The operands' values first: they may add computations and operands
      // of their own.
      std::vector<Value> operands;
      operands.reserve(expr.count);
      for (const std::uint32_t x : program.OperandsOf(expr))
        operands.push_back(ValueOf(x, plan));
      Computation computation;
      computation.op = expr.op;
      computation.type = value.type;
      computation.first = static_cast<std::uint32_t>(plan.operands.size());
      computation.count = expr.count;
      computation.at = expr.at;
      plan.operands.insert(plan.operands.end(), operands.begin(), operands.end());
      value.kind = Value::Kind::kComputed;
      value.index = static_cast<std::uint32_t>(plan.computations.size());
      plan.computations.push_back(computation);
      return value;
    }
    case ExprKind::kAggregate: {
      const auto k = static_cast<std::uint32_t>(plan.subqueries.size());
      const auto scansBegin = static_cast<std::uint32_t>(plan.scans.size());
      plan.subqueries.emplace_back();
      PlanScope(program.BodyOf(expr), e, k, plan);
      Subquery subquery;
      subquery.reduction = expr.reduction;
      subquery.type = value.type;
      subquery.at = expr.at;
      if (expr.count > 0) {
        subquery.hasTarget = true;
        subquery.target = ValueOf(program.OperandsOf(expr)[0], plan);
        if (MayBeNull(subquery.target, plan)) AddNotNull(subquery.target, k, plan);
      }
      // Its rows are the distinct values of its own variables, and of the
      // places of "_" in its atoms: the rows of the relations it reads
      // count, not only the values it names.
      std::vector<Value> own;
      for (const auto& [owner, v] : VariablesOf(e))
        own.push_back(VariableValue(v, plan));
      for (std::uint32_t s = scansBegin; s < plan.scans.size(); ++s) {
        if (plan.scans[s].subquery != k) continue;
        const auto terms = plan.TermsOf(plan.scans[s]);
        for (std::uint32_t j = 0; j < terms.size(); ++j) {
          if (terms[j].kind == Term::Kind::kAnonymous) own.push_back(ColumnOf(plan, s, j));
        }
      }
      subquery.valuesBegin = static_cast<std::uint32_t>(plan.operands.size());
      subquery.valueCount = static_cast<std::uint32_t>(own.size());
      plan.operands.insert(plan.operands.end(), own.begin(), own.end());
      plan.subqueries[k] = subquery;
      value.kind = Value::Kind::kAggregate;
      value.index = k;
      return value;
    }
  }
  return value;
}

void RulePlanner::PlanScope(std::span<const BodyLiteral> literals, std::uint32_t scope,
                            std::uint32_t subquery, RulePlan& plan) {
  const Program& program = analysed_.program();
  // The atoms, each a scan that binds the variables it binds; every other
  // term of an atom is a condition once all are bound.
  struct Pending {
    std::uint32_t scan;
    std::uint32_t column;
    std::uint32_t expr;
  };
  std::vector<Pending> pending;
  for (const BodyLiteral& literal : literals) {
    if (literal.kind != BodyKind::kAtom) continue;
    const auto s = static_cast<std::uint32_t>(plan.scans.size());
    const std::uint32_t index = program.IndexOf(literal);
    Scan scan;
    scan.kind = ScanKind::kAtom;
    scan.literal = index;
    scan.predicate = analysed_.Find(literal.predicate);
    scan.termsBegin = static_cast<std::uint32_t>(plan.terms.size());
    scan.termCount = literal.count;
    scan.subquery = subquery;
    plan.scans.push_back(scan);
    const auto operands = program.OperandsOf(literal);
    for (std::uint32_t j = 0; j < operands.size(); ++j) {
      const Term term = TermOf(operands[j]);
      plan.terms.push_back(term);
      if (term.kind == Term::Kind::kAnonymous) continue;
      if (term.kind == Term::Kind::kVariable) {
        const Binding& binding = bindings_[term.variable];
        if (binding.how == Binding::How::kColumn && binding.literal == index &&
            binding.position == j) {
          values_[term.variable] = ColumnOf(plan, s, j);
          known_[term.variable] = true;
          continue;
        }
      }
      pending.push_back({s, j, operands[j]});
    }
  }
  for (const Pending& p : pending) {
    Condition condition;
    condition.left = ColumnOf(plan, p.scan, p.column);
    condition.right = ValueOf(p.expr, plan);
    condition.subquery = subquery;
    plan.conditions.push_back(condition);
  }
  for (const BodyLiteral& literal : literals) {
    const auto operands = program.OperandsOf(literal);
    Condition condition;
    condition.subquery = subquery;
    switch (literal.kind) {
      case BodyKind::kAtom:
        continue;
      case BodyKind::kComparison: {
        // An equality that gives a variable its value is no condition.
        const std::uint32_t index = program.IndexOf(literal);
        bool binds = false;
        for (const std::uint32_t e : operands) {
          if (program.exprs[e].kind != ExprKind::kVariable) continue;
          const Binding& binding = bindings_[analysed_.VariableOf(e)];
          binds = binds || (binding.how == Binding::How::kEquality && binding.literal == index);
        }
        if (binds) continue;
        condition.kind = Condition::Kind::kCompare;
        condition.op = literal.op;
        condition.left = ValueOf(operands[0], plan);
        condition.right = ValueOf(operands[1], plan);
        break;
      }
      case BodyKind::kContains:
      case BodyKind::kMatch:
        condition.kind = literal.kind == BodyKind::kContains ? Condition::Kind::kContains
                                                             : Condition::Kind::kMatch;
        condition.left = ValueOf(operands[0], plan);
        condition.right = ValueOf(operands[1], plan);
        break;
      case BodyKind::kNegatedAtom: {
        AntiJoin antiJoin;
        antiJoin.literal = program.IndexOf(literal);
        antiJoin.predicate = analysed_.Find(literal.predicate);
        antiJoin.termsBegin = static_cast<std::uint32_t>(plan.terms.size());
        antiJoin.termCount = literal.count;
        antiJoin.conditionsBegin = static_cast<std::uint32_t>(plan.innerConditions.size());
        for (std::uint32_t j = 0; j < operands.size(); ++j) {
          const Term term = TermOf(operands[j]);
          plan.terms.push_back(term);
          if (term.kind == Term::Kind::kAnonymous) continue;
          const Value value = ValueOf(operands[j], plan);
          // A value that may be missing keeps the rule from deriving
          // anything, not makes the negation true.
          if (program.exprs[operands[j]].kind != ExprKind::kVariable && MayBeNull(value, plan)) {
            AddNotNull(value, subquery, plan);
          }
          plan.innerConditions.push_back({j, value});
        }
        antiJoin.conditionCount =
            static_cast<std::uint32_t>(plan.innerConditions.size()) - antiJoin.conditionsBegin;
        condition.kind = Condition::Kind::kNotExists;
        condition.antiJoin = static_cast<std::uint32_t>(plan.antiJoins.size());
        plan.antiJoins.push_back(antiJoin);
        break;
      }
    }
    plan.conditions.push_back(condition);
  }
  // A variable equal to a value that may be missing (a division by zero,
  // the minimum of no rows) keeps the rule from deriving anything, also
  // where nothing else reads it.
  for (const auto& [owner, v] : VariablesOf(scope)) {
    if (bindings_[v].how != Binding::How::kEquality) continue;
    const Value value = VariableValue(v, plan);
    if (MayBeNull(value, plan)) AddNotNull(value, subquery, plan);
  }
}

}  // namespace d2s
