// The plan of a clause: its scans in the order of the body, where each
// variable is bound, and its conditions.

#include "plan/planner.h"

namespace d2s {

namespace {

// The operator of a comparison as written: one of < <= = => >, since the
// checks refuse any other.
Comparison ComparisonOf(std::string_view op) {
  if (op == "<") return Comparison::kLess;
  if (op == "<=") return Comparison::kLessOrEqual;
  if (op == "=") return Comparison::kEqual;
  if (op == "=>") return Comparison::kGreaterOrEqual;
  if (op == ">") return Comparison::kGreater;
  // Reached only by an operator the checks refuse; it gives the function a value on every path.
  return Comparison::kEqual;
}

// The scan is named by its place in the plan's scans, and the column by the argument's place in
// the atom, both counted from 0.
Value Column(std::uint32_t scan, std::uint32_t column) {
  return Value{Value::Kind::kColumn, scan, column, {}};
}

// The scan and column stay 0 and carry nothing here: the constant is the argument itself.
Value Constant(const Arg& arg) {
  return Value{Value::Kind::kConstant, 0, 0, arg};
}

}  // namespace

// The body is planned before the head, since the head's values are read from the places where the
// body's scans bound the variables.
void Planner::Plan(std::uint32_t clause, RulePlan& plan) {
  const Program& program = analysed_.program();
  switch (program.syntax) {
    case Syntax::kClassic:
      break;
    case Syntax::kProgramFile:
      // Here `clause` counts rules, not clauses, so the hand-over must come before it is used as
      // an index into the clauses.
      rules_.Plan(clause, plan);
      return;
  }
  const Clause& c = program.clauses[clause];
  plan.clause = clause;
  plan.head = analysed_.Find(c.head.text);
  plan.fact = c.kind != ClauseKind::kRule;
  plan.Clear();

  // Entry v is the index, among the program's arguments, of the one place that binds variable v;
  // that position is the variable's number everywhere in the plan.
  bindings_ = analysed_.BindingsOf(clause);
  plan.variableCount = static_cast<std::uint32_t>(bindings_.size());
  variableOf_.Clear();
  for (std::uint32_t v = 0; v < bindings_.size(); ++v)
    variableOf_.Set(program.args[bindings_[v]].text, v);
  // Runs parallel to the bindings. An entry means nothing until BindOrJoin reaches the binding
  // argument of its variable.
  bound_.assign(bindings_.size(), Value{});

  if (!plan.fact) PlanRule(c, plan);
  plan.headBegin = static_cast<std::uint32_t>(plan.terms.size());
  for (const Arg& arg : program.HeadArgsOf(c)) {
    // One term and one projected value per head argument, in step, after all the terms of the
    // body.
    plan.terms.push_back(TermOf(arg));
    plan.projection.push_back(Operand(plan.terms.back()));
  }
}

// Sorts an argument by its text alone. A variable is looked up by name, so each place of a name
// gives the same number, whether or not that place is the binding one.
Term Planner::TermOf(const Arg& arg) const {
  switch (KindOf(analysed_.program().Text(arg.text))) {
    case ArgKind::kVariable:
      if (variableOf_.Has(arg.text)) {
        return Term{Term::Kind::kVariable, variableOf_[arg.text], arg};
      }
      // A variable without a binding in this rule, such as one that occurs only inside a negated
      // atom.
      return Term{Term::Kind::kFree, 0, arg};
    case ArgKind::kAnonymous:
      return Term{Term::Kind::kAnonymous, 0, arg};
    case ArgKind::kInteger:
    case ArgKind::kDecimal:
    case ArgKind::kQuoted:
    case ArgKind::kConstant:
      return Term{Term::Kind::kConstant, 0, arg};
  }
  return Term{};
}

// For a variable this reads its bound place, so the scan that binds it must be planned first.
Value Planner::Operand(const Term& term) const {
  if (term.kind == Term::Kind::kVariable) return bound_[term.variable];
  return Constant(term.arg);
}

void Planner::BindOrJoin(const Arg& arg, const Term& term, const Value& place, RulePlan& plan) {
  switch (term.kind) {
    case Term::Kind::kVariable:
      // The binding place is told by the argument's identity, not its name. In p(X, Y), q(Y, Z)
      // with Y bound in p, p's second argument sets Y to scan 0, column 1; q's first then adds the
      // condition that scan 1, column 0 equals it.
      if (bindings_[term.variable] == IndexOf(arg)) {
        bound_[term.variable] = place;
      } else {
        // Needs the variable's binding to be recorded already, so the binding argument must be met
        // before its other places.
        plan.conditions.push_back(
            {Condition::Kind::kCompare, Comparison::kEqual, place, bound_[term.variable], 0});
      }
      return;
    case Term::Kind::kConstant:
      plan.conditions.push_back(
          {Condition::Kind::kCompare, Comparison::kEqual, place, Constant(term.arg), 0});
      return;
    case Term::Kind::kFree:
    case Term::Kind::kAnonymous:
      return;
  }
}

// The plain atoms and SUBTOTALs bind the variables, in the order of the
// body; then the comparisons and negated atoms become conditions.
void Planner::PlanRule(const Clause& clause, RulePlan& plan) {
  const Program& program = analysed_.program();
  // A pass of its own, because a comparison may stand before the atom that binds its variables: in
  // X < 3, p(X) the value of X is known only after p is scanned.
  for (const Literal& literal : program.BodyOf(clause)) {
    if (literal.kind == LiteralKind::kAtom) AddScan(literal, plan);
    if (literal.kind == LiteralKind::kSubtotal) AddAggregation(literal, plan);
  }
  for (const Literal& literal : program.BodyOf(clause)) {
    switch (literal.kind) {
      case LiteralKind::kComparison:
      case LiteralKind::kNegatedComparison: {
        const auto operands = program.ArgsOf(literal);
        const Condition::Kind kind = literal.kind == LiteralKind::kComparison
                                         ? Condition::Kind::kCompare
                                         : Condition::Kind::kNotCompare;
        // The negation is kept in the condition's kind; the operator stays as written.
        plan.conditions.push_back({kind, ComparisonOf(program.Text(literal.head.text)),
                                   Operand(TermOf(operands[0])), Operand(TermOf(operands[1])), 0});
        break;
      }
      case LiteralKind::kNegatedAtom:
        AddAntiJoin(literal, plan);
        break;
      case LiteralKind::kAtom:
      case LiteralKind::kSubtotal:
        break;
    }
  }
}

// Notes where the atom's terms and conditions start. The caller must then add exactly one term per
// argument, and nothing of another inner atom, until EndInnerAtom. The local names of the previous
// inner atom are dropped here.
InnerAtom Planner::BeginInnerAtom(const Literal& atom, RulePlan& plan) {
  localOf_.Clear();
  InnerAtom inner;
  inner.literal = IndexOf(atom);
  inner.predicate = analysed_.Find(atom.head.text);
  inner.termsBegin = static_cast<std::uint32_t>(plan.terms.size());
  inner.termCount = atom.count;
  inner.conditionsBegin = static_cast<std::uint32_t>(plan.innerConditions.size());
  return inner;
}

void Planner::EndInnerAtom(InnerAtom& inner, const RulePlan& plan) {
  inner.conditionCount =
      static_cast<std::uint32_t>(plan.innerConditions.size()) - inner.conditionsBegin;
}

void Planner::AddScan(const Literal& literal, RulePlan& plan) {
  const Program& program = analysed_.program();
  const auto scan = static_cast<std::uint32_t>(plan.scans.size());
  plan.scans.push_back({ScanKind::kAtom, IndexOf(literal), analysed_.Find(literal.head.text), 0,
                        static_cast<std::uint32_t>(plan.terms.size()), literal.count});
  const auto args = program.ArgsOf(literal);
  for (std::uint32_t j = 0; j < args.size(); ++j) {
    plan.terms.push_back(TermOf(args[j]));
    BindOrJoin(args[j], plan.terms.back(), Column(scan, j), plan);
  }
}

// SUBTOTAL(p(...), [G...], [F(S, T)...]): the distinct values of the
// variables of p that meet its constants, grouped by G, with F(S) as T.
void Planner::AddAggregation(const Literal& subtotal, RulePlan& plan) {
  const Program& program = analysed_.program();
  // The atom inside a SUBTOTAL is stored as the literal right after it, so `subtotal` must refer
  // to the program's own array, never to a copy.
  const Literal& atom = *(&subtotal + 1);
  Aggregation aggregation;
  aggregation.atom = BeginInnerAtom(atom, plan);
  aggregation.distinctBegin = static_cast<std::uint32_t>(plan.distinct.size());
  // Each variable's value (v1, v2, ...) is its first place in the atom.
  const auto args = program.ArgsOf(atom);
  // For p(X, 3, X, Y) the distinct columns are 0 and 3, X is value 0 and Y value 1, and the
  // conditions are column 1 = 3 and column 2 = column 0.
  for (std::uint32_t j = 0; j < args.size(); ++j) {
    const Term term = TermOf(args[j]);
    plan.terms.push_back(term);
    if (term.kind == Term::Kind::kAnonymous) continue;
    if (term.kind == Term::Kind::kConstant) {
      plan.innerConditions.push_back({j, Constant(args[j])});
      continue;
    }
    const NameId name = args[j].text;
    if (localOf_.Has(name)) {
      // Two steps: the name gives the value's number, and the number its first column.
      const std::uint32_t first = plan.distinct[aggregation.distinctBegin + localOf_[name]];
      plan.innerConditions.push_back({j, Value{Value::Kind::kInnerColumn, 0, first, {}}});
      continue;
    }
    localOf_.Set(name, aggregation.distinctCount++);
    plan.distinct.push_back(j);
  }
  EndInnerAtom(aggregation.atom, plan);

  // The group columns first, then the results, each in the order of the
  // items; they are the scan's columns.
  aggregation.itemsBegin = static_cast<std::uint32_t>(plan.items.size());
  // Both are taken before anything is pushed: the index the scan will get, and the start of its
  // columns, just past the inner atom's terms.
  const auto scan = static_cast<std::uint32_t>(plan.scans.size());
  const auto columnsBegin = static_cast<std::uint32_t>(plan.terms.size());
  std::vector<const Arg*>& outputs = outputs_;
  outputs.clear();
  // Two passes put the groups first however the items are written, so the first groupCount items
  // are the groups.
  for (const SubtotalItem& item : program.ItemsOf(subtotal)) {
    if (!item.group) continue;
    for (const Arg& arg : program.ArgsOf(item)) {
      plan.items.push_back({Aggregate::kSum, localOf_[arg.text]});
      ++aggregation.groupCount;
      outputs.push_back(&arg);
    }
  }
  for (const SubtotalItem& item : program.ItemsOf(subtotal)) {
    if (item.group) continue;
    const auto source = program.ArgsOf(item);
    // In F(S, T) the first argument is a variable of the inner atom, the second names the result
    // in the rule.
    plan.items.push_back({item.aggregate, localOf_[source[0].text]});
    ++aggregation.resultCount;
    outputs.push_back(&source[1]);
  }
  plan.scans.push_back({ScanKind::kAggregate, IndexOf(subtotal), aggregation.atom.predicate,
                        static_cast<std::uint32_t>(plan.aggregations.size()), columnsBegin,
                        static_cast<std::uint32_t>(outputs.size())});
  plan.aggregations.push_back(aggregation);
  // The outputs act like an atom's arguments: a group variable that an earlier scan bound becomes
  // a join, and a constant a condition on the result.
  for (std::uint32_t k = 0; k < outputs.size(); ++k) {
    plan.terms.push_back(TermOf(*outputs[k]));
    BindOrJoin(*outputs[k], plan.terms.back(), Column(scan, k), plan);
  }
}

// not p(...): a variable bound by the rule joins the rule's value; one
// that nothing binds is free in the atom, and a second place of it is a
// condition of the atom's own.
void Planner::AddAntiJoin(const Literal& atom, RulePlan& plan) {
  const Program& program = analysed_.program();
  AntiJoin antiJoin = BeginInnerAtom(atom, plan);
  const auto args = program.ArgsOf(atom);
  for (std::uint32_t j = 0; j < args.size(); ++j) {
    const Term term = TermOf(args[j]);
    plan.terms.push_back(term);
    switch (term.kind) {
      case Term::Kind::kVariable:
        // Every scan is planned by now, so the bound place is final even if its atom stands after
        // the negation.
        plan.innerConditions.push_back({j, bound_[term.variable]});
        break;
      case Term::Kind::kFree:
        // Here the map holds the column itself, not a value number as in an aggregation. In not
        // p(X, Z, Z) with X bound outside, column 0 must equal X's place and column 2 must equal
        // column 1.
        if (localOf_.Has(args[j].text)) {
          plan.innerConditions.push_back(
              {j, Value{Value::Kind::kInnerColumn, 0, localOf_[args[j].text], {}}});
        } else {
          localOf_.Set(args[j].text, j);
        }
        break;
      case Term::Kind::kConstant:
        plan.innerConditions.push_back({j, Constant(args[j])});
        break;
      case Term::Kind::kAnonymous:
        break;
    }
  }
  EndInnerAtom(antiJoin, plan);
  // Refers to the anti-join by the index it gets from the push just below.
  plan.conditions.push_back({Condition::Kind::kNotExists,
                             Comparison::kEqual,
                             {},
                             {},
                             static_cast<std::uint32_t>(plan.antiJoins.size())});
  plan.antiJoins.push_back(antiJoin);
}

}  // namespace d2s
