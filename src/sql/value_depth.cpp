#include "sql/value_depth.h"

#include <algorithm>

#include "plan/planner.h"
#include "sql/select_sql.h"

namespace d2s {

std::vector<ProgramProblem> FindDeepValues(const AnalysedProgram& analysed, Dialect dialect,
                                           bool checkIntegers) {
  std::vector<ProgramProblem> problems;
  const Program& program = analysed.program();
  if (program.syntax != Syntax::kProgramFile) return problems;
  // Only a rule with an operator or an aggregate among its terms has a
  // value that nests.
  auto nests = [&](std::span<const std::uint32_t> terms) {
    return std::any_of(terms.begin(), terms.end(), [&](std::uint32_t e) {
      const ExprKind kind = program.exprs[e].kind;
      return kind == ExprKind::kOperator || kind == ExprKind::kAggregate;
    });
  };
  std::vector<std::uint32_t> rules;
  for (const Predicate& predicate : analysed.predicates()) {
    for (const std::uint32_t r : analysed.ClausesOf(predicate)) {
      const Rule& rule = program.rules[r];
      if (rule.fact) continue;
      bool deep = nests(program.OperandsOf(rule));
      for (const BodyLiteral& literal : program.BodyOf(rule))
        deep = deep || nests(program.OperandsOf(literal));
      if (deep) rules.push_back(r);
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
    if (getenv("D2S_DEBUG"))
      fprintf(stderr, "rule %u height %u levels %u\n", r, depth.height, depth.thirds);
    if (depth.height > kMaxValueHeight) {
      problems.push_back({depth.heightAt, kEmptyName, depth.height, Problem::kNestedTooDeeply});
    } else if (dialect == Dialect::kSqlite && depth.thirds > 3 * kSqliteLevels) {
      // Whole levels, rounded up.
      problems.push_back(
          {depth.thirdsAt, kEmptyName, (depth.thirds + 2) / 3, Problem::kTooDeepForSqlite});
    }
  }
  return problems;
}

}  // namespace d2s
