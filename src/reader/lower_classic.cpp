// The clauses of the classic rules file as rules of the one representation
// (Program::rules, body, exprs, operands): one rule per clause, one body
// literal per literal, one term per argument, each at its place as written.
// Nothing is checked here: a literal that the analysis finds wrong (a
// comparison of no operator, a SUBTOTAL of no atom) is kept as written.

#include <cstdint>
#include <span>
#include <vector>

#include "model/program.h"
#include "reader/readers.h"

namespace d2s {

namespace {

std::uint32_t Size32(std::size_t size) {
  return static_cast<std::uint32_t>(size);
}

class Lowering {
 public:
  explicit Lowering(Program& program) : p_(program) {}

  // The clauses as written are given back once lowered: only the view
  // writer reads them, which never follows the lowering.
  void Run() {
    // Each argument becomes a term, and each aggregate item one more; each
    // literal a body literal.
    p_.rules.reserve(p_.clauses.size());
    p_.exprs.reserve(p_.args.size() + p_.items.size());
    p_.operands.reserve(p_.args.size() + p_.items.size());
    p_.body.reserve(p_.literals.size());
    for (const Clause& clause : p_.clauses)
      LowerClause(clause);
    p_.clauses = {};
    p_.literals = {};
    p_.args = {};
    p_.items = {};
  }

  // Lowers the last clause, and gives back what it took of the clauses as
  // written: the arguments, literals and items from `before` on.
  void LowerLast(const ClassicSizes& before) {
    LowerClause(p_.clauses[p_.clauses.size() - 1]);
    p_.clauses.resize(p_.clauses.size() - 1);
    p_.args.resize(before.args);
    p_.literals.resize(before.literals);
    p_.items.resize(before.items);
  }

 private:
  std::uint32_t Term(const Arg& arg) {
    Expr expr;
    switch (KindOf(p_.Text(arg.text))) {
      case ArgKind::kVariable:
        expr.kind = ExprKind::kVariable;
        break;
      case ArgKind::kAnonymous:
        expr.kind = ExprKind::kAnonymous;
        break;
      case ArgKind::kInteger:
      case ArgKind::kDecimal:
      case ArgKind::kQuoted:
      case ArgKind::kConstant:
        expr.kind = ExprKind::kConstant;
        break;
    }
    expr.at = arg.at;
    expr.name = arg.text;
    p_.exprs.push_back(expr);
    return Size32(p_.exprs.size() - 1);
  }

  // Appends the terms of `args` to Program::operands, and gives where they
  // begin.
  std::uint32_t Terms(std::span<const Arg> args) {
    const auto first = Size32(p_.operands.size());
    for (const Arg& arg : args)
      p_.operands.push_back(Term(arg));
    return first;
  }

  void LowerClause(const Clause& clause) {
    Rule rule;
    rule.head = clause.head.text;
    rule.at = clause.head.at;
    const auto head = p_.HeadArgsOf(clause);
    rule.first = Terms(head);
    rule.count = Size32(head.size());
    rule.fact = clause.kind == ClauseKind::kFact;
    rule.headOnly = clause.kind == ClauseKind::kHeadOnly;
    rule.termsNest = false;
    // The top-level literals lie together; what a SUBTOTAL reads comes
    // after them.
    rule.bodyBegin = Size32(p_.body.size());
    std::uint32_t count = 0;
    for ([[maybe_unused]] const Literal& literal : p_.BodyOf(clause))
      ++count;
    p_.body.resize(p_.body.size() + count);
    rule.bodyEnd = Size32(p_.body.size());
    std::uint32_t at = rule.bodyBegin;
    for (const Literal& literal : p_.BodyOf(clause))
      p_.body[at++] = LowerLiteral(literal);
    p_.rules.push_back(rule);
  }

  BodyLiteral LowerLiteral(const Literal& literal) {
    BodyLiteral lowered;
    lowered.at = literal.head.at;
    switch (literal.kind) {
      case LiteralKind::kAtom:
      case LiteralKind::kNegatedAtom:
        lowered.kind =
            literal.kind == LiteralKind::kAtom ? BodyKind::kAtom : BodyKind::kNegatedAtom;
        lowered.predicate = literal.head.text;
        lowered.first = Terms(p_.ArgsOf(literal));
        lowered.count = literal.count;
        return lowered;
      case LiteralKind::kComparison:
      case LiteralKind::kNegatedComparison:
        lowered.kind = literal.kind == LiteralKind::kComparison ? BodyKind::kComparison
                                                                : BodyKind::kNegatedComparison;
        // (An operator that is none stands as written, for the checks.)
        lowered.op =
            ClassicComparisonNamed(p_.Text(literal.head.text)).value_or(Comparison::kEqual);
        lowered.written = literal.head.text;
        lowered.first = Terms(p_.ArgsOf(literal));
        lowered.count = literal.count;
        return lowered;
      case LiteralKind::kSubtotal:
        return LowerSubtotal(literal);
    }
    return lowered;
  }

  // SUBTOTAL(literal, [G, ...] [F(S, T)] ...): its items in the order they
  // are written, a group item as its term, an aggregate item as an
  // aggregate term of the source and the result.
  BodyLiteral LowerSubtotal(const Literal& subtotal) {
    BodyLiteral lowered;
    lowered.kind = BodyKind::kGrouped;
    lowered.at = subtotal.head.at;
    lowered.written = subtotal.head.text;
    std::vector<std::uint32_t> items;
    for (const SubtotalItem& item : p_.ItemsOf(subtotal)) {
      const auto args = p_.ArgsOf(item);
      if (item.group) {
        for (const Arg& arg : args) {
          items.push_back(Term(arg));
          ++lowered.groups;
        }
        continue;
      }
      Expr aggregate;
      aggregate.kind = ExprKind::kAggregate;
      aggregate.reduction = item.aggregate;
      aggregate.at = args[0].at;
      aggregate.first = Terms(args);
      aggregate.count = Size32(args.size());
      p_.AddBodyRange(0, 0);
      p_.exprs.push_back(aggregate);
      items.push_back(Size32(p_.exprs.size() - 1));
    }
    lowered.first = Size32(p_.operands.size());
    lowered.count = Size32(items.size());
    for (const std::uint32_t e : items)
      p_.operands.push_back(e);
    const Literal& inner = *(&subtotal + 1);
    lowered.bodyBegin = Size32(p_.body.size());
    p_.body.emplace_back();
    lowered.bodyEnd = Size32(p_.body.size());
    // (The literal may itself be a SUBTOTAL, whose own literal comes after.)
    const BodyLiteral read = LowerLiteral(inner);
    p_.body[lowered.bodyBegin] = read;
    return lowered;
  }

  Program& p_;
};

}  // namespace

void LowerClassic(Program& program) {
  Lowering(program).Run();
}

void LowerLastClause(Program& program, const ClassicSizes& before) {
  Lowering(program).LowerLast(before);
}

}  // namespace d2s
