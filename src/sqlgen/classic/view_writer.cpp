// The whole output: per head, in the order of its first rule, one CREATE VIEW
// whose body is the SELECT of each of its rules with UNION between them, then
// a query of the view.

#include "sqlgen/classic/view_writer.h"

#include <string>
#include <vector>

#include "sqlgen/classic/rule_writer.h"
#include "sqlgen/classic/view_columns.h"

namespace d2s {

void WriteViews(const Program& program, TranslatorOutput& output) {
  // The rules (every clause but the facts) grouped by the table of their
  // head, each group in file order: a counting sort, so that the memory is
  // one number per rule and two per table, none per fact. Every head has a
  // table: the reader gives one to each new head.
  const std::size_t clauseCount = program.clauses.size();
  auto tableOf = [&](const Clause& clause) {
    return static_cast<std::size_t>(program.TableOf(clause.head.text));
  };
  std::vector<std::uint32_t> groupStart(program.tables.size() + 1, 0);
  for (const Clause& clause : program.clauses) {
    if (clause.kind != ClauseKind::kFact) ++groupStart[tableOf(clause) + 1];
  }
  for (std::size_t t = 1; t < groupStart.size(); ++t)
    groupStart[t] += groupStart[t - 1];
  std::vector<std::uint32_t> rulesByHead(groupStart.back());
  {
    std::vector<std::uint32_t> cursor(groupStart.begin(), groupStart.end() - 1);
    for (std::size_t i = 0; i < clauseCount; ++i) {
      const Clause& clause = program.clauses[i];
      if (clause.kind != ClauseKind::kFact) {
        rulesByHead[cursor[tableOf(clause)]++] = static_cast<std::uint32_t>(i);
      }
    }
  }

  // A view per head, at its first rule, with the head's later rules in it.
  const ViewColumns columns(program);
  RuleWriter writer(program, columns, output);
  std::string line;
  for (std::size_t i = 0; i < clauseCount; ++i) {
    const Clause& clause = program.clauses[i];
    if (clause.kind == ClauseKind::kFact) continue;
    const std::size_t table = tableOf(clause);
    const std::uint32_t* const group = rulesByHead.data() + groupStart[table];
    const std::uint32_t* const groupEnd = rulesByHead.data() + groupStart[table + 1];
    if (*group != i) continue;
    const std::string_view head = program.Text(clause.head.text);
    line = "CREATE VIEW ";
    line += head;
    line += " AS (";
    output.AddLine(line);
    for (const std::uint32_t* rule = group; rule != groupEnd; ++rule) {
      if (rule != group) output.AddLine("UNION");
      // The rules of one head lie anywhere in a large program: ask for the
      // next rule's record, and for the words of the one after it, early.
      if (rule + 1 != groupEnd) {
        const Clause& later = program.clauses[rule[1]];
        __builtin_prefetch(program.args.data() + later.firstHeadArg);
        __builtin_prefetch(program.literals.data() + later.firstLiteral);
        if (rule + 2 != groupEnd) __builtin_prefetch(&program.clauses[rule[2]]);
      }
      writer.TranslateQuery(program.clauses[*rule]);
    }
    output.AddLine(")");
    output.AddLine("");
    line = "SELECT * FROM ";
    line += head;
    line += " ;";
    output.AddLine(line);
    for (int blank = 0; blank < 3; ++blank)
      output.AddLine("");
  }
}

}  // namespace d2s
