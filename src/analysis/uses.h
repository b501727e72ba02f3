#pragma once

#include <cstdint>

#include "model/program.h"

namespace d2s {

// Where an argument of a clause stands.
enum class UseKind : std::uint8_t {
  kHead,         // an argument of the head
  kAtom,         // of a plain atom of the body
  kNegatedAtom,  // of a negated atom
  kComparison,   // an operand of a comparison, negated or not
  kInside,       // of the atom inside a SUBTOTAL
  kGroup,        // a group-by item of a SUBTOTAL
  kSource,       // the value that an aggregate item of a SUBTOTAL aggregates
  kTarget,       // the result of an aggregate item
};

inline constexpr std::uint32_t kNoLiteral = ~std::uint32_t{0};

// One argument of a clause and where it stands. `literal` is an index into
// Program::literals: the literal of the argument; for kInside the atom
// inside the SUBTOTAL, for the items the SUBTOTAL itself; kNoLiteral for
// the head.
struct Use {
  const Arg* arg;
  std::uint32_t literal;
  UseKind kind;
};

// Calls `visit(use)` for each argument of `clause` in the order they are
// written: the head's, then those of each literal of the body. A SUBTOTAL
// gives those of its atom (none when what it holds is no atom), then those
// of its items.
template <typename Visit>
void ForEachUse(const Program& program, const Clause& clause, Visit&& visit) {
  for (const Arg& arg : program.HeadArgsOf(clause))
    visit(Use{&arg, kNoLiteral, UseKind::kHead});
  for (const Literal& literal : program.BodyOf(clause)) {
    const std::uint32_t i = program.IndexOf(literal);
    UseKind kind = UseKind::kAtom;
    switch (literal.kind) {
      case LiteralKind::kAtom:
        kind = UseKind::kAtom;
        break;
      case LiteralKind::kNegatedAtom:
        kind = UseKind::kNegatedAtom;
        break;
      case LiteralKind::kComparison:
      case LiteralKind::kNegatedComparison:
        kind = UseKind::kComparison;
        break;
      case LiteralKind::kSubtotal: {
        const Literal& inner = program.literals[i + 1];
        if (inner.kind == LiteralKind::kAtom) {
          for (const Arg& arg : program.ArgsOf(inner))
            visit(Use{&arg, i + 1, UseKind::kInside});
        }
        for (const SubtotalItem& item : program.ItemsOf(literal)) {
          const auto args = program.ArgsOf(item);
          if (item.group) {
            for (const Arg& arg : args)
              visit(Use{&arg, i, UseKind::kGroup});
          } else {
            visit(Use{&args[0], i, UseKind::kSource});
            visit(Use{&args[1], i, UseKind::kTarget});
          }
        }
        continue;
      }
    }
    for (const Arg& arg : program.ArgsOf(literal))
      visit(Use{&arg, i, kind});
  }
}

// Calls `visit(literal)` for every atom of a clause's body, plain or
// negated, also inside a SUBTOTAL.
template <typename Visit>
void ForEachAtom(const Program& program, const Clause& clause, Visit&& visit) {
  for (const Literal& literal : program.LiteralsOf(clause)) {
    if (literal.kind == LiteralKind::kAtom || literal.kind == LiteralKind::kNegatedAtom) {
      visit(literal);
    }
  }
}

namespace detail {

template <typename Visit>
void VisitAggregates(const Program& program, std::uint32_t e, Visit& visit) {
  const Expr& expr = program.exprs[e];
  for (const std::uint32_t operand : program.OperandsOf(expr))
    VisitAggregates(program, operand, visit);
  if (expr.kind != ExprKind::kAggregate) return;
  for (const BodyLiteral& literal : program.BodyOf(expr)) {
    visit(literal, false);
    for (const std::uint32_t operand : program.OperandsOf(literal))
      VisitAggregates(program, operand, visit);
  }
}

}  // namespace detail

// Calls `visit(literal, top)` for every literal of a program file's rule:
// those of its body (`top`), and those of the aggregates in its terms, at
// any depth.
template <typename Visit>
void ForEachLiteral(const Program& program, const Rule& rule, Visit&& visit) {
  for (const std::uint32_t e : program.OperandsOf(rule))
    detail::VisitAggregates(program, e, visit);
  for (const BodyLiteral& literal : program.BodyOf(rule)) {
    visit(literal, true);
    for (const std::uint32_t e : program.OperandsOf(literal))
      detail::VisitAggregates(program, e, visit);
  }
}

}  // namespace d2s
