// The whole output: per head, in the order of its first rule, one CREATE VIEW
// whose body is the SELECT of each of its rules with UNION between them, then
// a query of the view.

#include "sqlgen/classic/view_writer.h"

#include <string>
#include <vector>

#include "sqlgen/classic/rule_writer.h"

namespace d2s {

void WriteViews(const Program& program, TranslatorOutput& output) {
  // For each rule the next rule of the same head (or `none`), found in one
  // pass from the last rule to the first. Every head has a table: the reader
  // gives one to each new head.
  const std::size_t clauseCount = program.clauses.size();
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<std::size_t> nextOfHead(clauseCount, none);
  std::vector<std::size_t> laterOfTable(program.tables.size(), none);
  for (std::size_t i = clauseCount; i-- > 0;) {
    const Clause& clause = program.clauses[i];
    if (clause.kind == ClauseKind::kFact) continue;
    const std::int32_t table = program.TableOf(clause.head.text);
    if (table < 0) continue;
    std::size_t& later = laterOfTable[static_cast<std::size_t>(table)];
    nextOfHead[i] = later;
    later = i;
  }

  // A rule is translated inside the view of its head's first rule; its
  // head's table is then marked written, and the rule skipped at its turn.
  std::vector<bool> written(program.tables.size(), false);
  RuleWriter writer(program, output);
  std::string line;
  for (std::size_t i = 0; i < clauseCount; ++i) {
    const Clause& clause = program.clauses[i];
    if (clause.kind == ClauseKind::kFact) continue;
    const std::int32_t table = program.TableOf(clause.head.text);
    if (table >= 0 && written[static_cast<std::size_t>(table)]) continue;
    const std::string_view head = program.Text(clause.head.text);
    line = "CREATE VIEW ";
    line += head;
    line += " AS (";
    output.AddLine(line);
    for (std::size_t rule = i; rule != none; rule = nextOfHead[rule]) {
      if (rule != i) output.AddLine("UNION");
      // The rules of one head lie anywhere in a large program: ask for the
      // next rule's record, and for the words of the one after it, early.
      const std::size_t next = nextOfHead[rule];
      if (next != none) {
        const Clause& later = program.clauses[next];
        __builtin_prefetch(program.args.data() + later.firstHeadArg);
        __builtin_prefetch(program.literals.data() + later.firstLiteral);
        if (nextOfHead[next] != none) __builtin_prefetch(&program.clauses[nextOfHead[next]]);
      }
      writer.TranslateQuery(program.clauses[rule]);
      if (table < 0) break;
    }
    output.AddLine(")");
    output.AddLine("");
    line = "SELECT * FROM ";
    line += head;
    line += " ;";
    output.AddLine(line);
    for (int blank = 0; blank < 3; ++blank)
      output.AddLine("");
    if (table >= 0) written[static_cast<std::size_t>(table)] = true;
  }
}

}  // namespace d2s
