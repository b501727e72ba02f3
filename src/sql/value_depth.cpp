#include "sql/value_depth.h"

#include <algorithm>

#include "analysis/uses.h"
#include "model/text.h"
#include "plan/planner.h"
#include "sql/select_sql.h"

namespace d2s {

std::vector<Finding> FindDeepValues(const AnalysedProgram& analysed, Dialect dialect,
                                    bool checkIntegers) {
  std::vector<Finding> problems;
  const Program& program = analysed.program();
  // The levels that the parser of the dialect takes, or 0: any number.
  const std::uint32_t levels = TraitsOf(dialect).parserLevels;
  // A value nests along a path of distinct terms of its rule: a rule whose
  // operators, aggregates and joined texts, all of them within each other,
  // would keep to the limits need not be planned to know that it does.
  std::vector<std::uint32_t> stack;
  auto mayNest = [&](const Rule& rule) {
    std::uint32_t terms = 0;
    std::uint32_t thirds = 0;
    auto add = [&](std::span<const std::uint32_t> operands) {
      stack.assign(operands.begin(), operands.end());
      while (!stack.empty()) {
        const Expr& expr = program.exprs[stack.back()];
        stack.pop_back();
        switch (expr.kind) {
          case ExprKind::kOperator:
            ++terms;
            thirds += MostThirdsOf(expr.op, dialect);
            break;
          case ExprKind::kAggregate:  // its body is visited as a literal
            ++terms;
            thirds += kAggregateThirds;
            break;
          case ExprKind::kString: {
            const std::string_view text = program.Text(expr.name);
            if (std::any_of(text.begin(), text.end(), IsControl)) thirds += kJoinedTextThirds;
            break;
          }
          case ExprKind::kVariable:
          case ExprKind::kAnonymous:
          case ExprKind::kInteger:
          case ExprKind::kFloat:
          case ExprKind::kConstant:
            break;
        }
        for (const std::uint32_t operand : program.OperandsOf(expr))
          stack.push_back(operand);
      }
    };
    add(program.OperandsOf(rule));
    ForEachLiteral(program, rule, [&](const BodyLiteral& literal, bool) {
      if (literal.kind == BodyKind::kNegatedAtom) thirds += kNegationThirds;
      add(program.OperandsOf(literal));
    });
    return terms > 0 && (terms > kMaxValueHeight || (levels != 0 && thirds > 3 * levels));
  };
  std::vector<std::uint32_t> rules;
  for (const Predicate& predicate : analysed.predicates()) {
    for (const std::uint32_t r : analysed.ClausesOf(predicate)) {
      if (!program.rules[r].fact && mayNest(program.rules[r])) rules.push_back(r);
    }
  }
  if (rules.empty()) return problems;
  Planner planner(analysed);
  RulePlan plan;
  SelectForm form;
  form.dialect = dialect;
  form.checkIntegers = checkIntegers;
  for (const std::uint32_t r : rules) {
    planner.Plan(r, plan);
    const ValueDepth depth = MeasureValues(plan, program, form);
    if (depth.height > kMaxValueHeight) {
      problems.push_back({depth.heightAt, kEmptyName, depth.height, FindingKind::kNestedTooDeeply});
    } else if (levels != 0 && depth.thirds > 3 * levels) {
      // Whole levels, rounded up.
      problems.push_back(
          {depth.thirdsAt, kEmptyName, (depth.thirds + 2) / 3, FindingKind::kTooDeepForSqlite});
    }
  }
  return problems;
}

}  // namespace d2s
