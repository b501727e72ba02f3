// The checks that a program must pass before it is written as SQL or run,
// and their messages.

#include "analysis/checks.h"

#include <algorithm>
#include <string>

#include "analysis/analyser.h"
#include "model/text.h"

namespace d2s {

namespace {

bool IsComparisonOperator(std::string_view op) {
  return op == "<" || op == "<=" || op == "=" || op == "=>" || op == ">";
}

}  // namespace

bool SqliteReserves(std::string_view name) {
  return name.size() >= 7 && EqualsIgnoringCase(name.substr(0, 7), "SQLITE_");
}

void Analyser::CheckName(const Arg& name) {
  const PredicateId p = result_.Find(name.text);
  if (p == kNone || !reserved_[p]) return;
  reserved_[p] = false;
  Report(name, FindingKind::kSqliteName);
}

// A clause's own problems: its head, and each literal of its body as
// written, nested ones included; then its variables.
void Analyser::CheckClause(const Clause& clause) {
  CheckName(clause.head);
  for (const Literal& literal : program_.LiteralsOf(clause)) {
    if (literal.kind == LiteralKind::kAtom || literal.kind == LiteralKind::kNegatedAtom) {
      CheckName(literal.head);
    }
  }
  const Predicate& head = *PredicateOf(clause.head.text);
  if (clause.kind == ClauseKind::kHeadOnly) {
    Report(clause.head, FindingKind::kHeadWithoutBody);
    return;
  }
  if (head.base && clause.kind == ClauseKind::kRule) {
    Report(clause.head, FindingKind::kRuleForBaseTable);
  }
  const auto headArgs = program_.HeadArgsOf(clause);
  if (headArgs.size() != head.arity) {
    Report(clause.head, FindingKind::kHeadArity, static_cast<std::uint32_t>(headArgs.size()));
  }
  if (clause.kind == ClauseKind::kFact) {
    for (const Arg& arg : headArgs) {
      const ArgKind kind = Kind(arg);
      if (kind == ArgKind::kVariable || kind == ArgKind::kAnonymous) {
        Report(arg, FindingKind::kVariableInFact);
      }
    }
    return;
  }
  for (const Literal& literal : program_.LiteralsOf(clause)) {
    switch (literal.kind) {
      case LiteralKind::kAtom:
      case LiteralKind::kNegatedAtom: {
        const Predicate* p = PredicateOf(literal.head.text);
        if (p == nullptr) {
          Report(literal.head, FindingKind::kUnknownPredicate);
        } else if (literal.count != p->arity) {
          Report(literal.head, FindingKind::kArity, literal.count);
        }
        break;
      }
      case LiteralKind::kComparison:
      case LiteralKind::kNegatedComparison:
        if (!IsComparisonOperator(Text(literal.head.text))) {
          // not(X, Y): a predicate named "not" in some letter case, read as
          // the negation of a comparison.
          Report(literal.head, FindingKind::kNoComparisonOperator,
                 literal.kind == LiteralKind::kNegatedComparison && Text(literal.head.text) == ","
                     ? 1
                     : 0);
        }
        break;
      case LiteralKind::kSubtotal:
        if ((&literal)[1].kind != LiteralKind::kAtom) {
          Report(literal.head, FindingKind::kSubtotalOfNoAtom);
        }
        break;
    }
  }
  AnalyseVariables(clause);
}

// A recursive stratum is computed by rounds until nothing new is found,
// which has a meaning only when no predicate of the cycle is read through a
// negation or a SUBTOTAL inside it. A script writes only linear recursion:
// one predicate whose rules read it at most once each. A mutual recursion
// is told at the first clause of its first predicate.
std::vector<Finding> Analyser::CheckRecursion() {
  auto readsOf = [&](std::uint32_t c, auto&& visit) {
    for (const Literal& literal : program_.BodyOf(program_.clauses[c])) {
      switch (literal.kind) {
        case LiteralKind::kAtom:
          visit(AtomRead::kPlain, literal.head.at, literal.head.text);
          break;
        case LiteralKind::kNegatedAtom:
          visit(AtomRead::kNegated, literal.head.at, literal.head.text);
          break;
        case LiteralKind::kSubtotal: {
          const Literal& inner = *(&literal + 1);
          if (inner.kind == LiteralKind::kAtom) {
            visit(AtomRead::kAggregated, inner.head.at, inner.head.text);
          }
          break;
        }
        case LiteralKind::kComparison:
        case LiteralKind::kNegatedComparison:
          break;
      }
    }
  };
  auto mutualAt = [&](std::uint32_t s, std::uint32_t) {
    const Predicate& first = result_.predicate(result_.PredicatesOf(result_.strata()[s]).front());
    const Arg& head = program_.clauses[first.firstClause].head;
    return Finding{head.at, head.text, s, FindingKind::kMutualRecursion};
  };
  return CheckCycles(result_, readsOf, mutualAt);
}

}  // namespace d2s
