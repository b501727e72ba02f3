// The whole output: per head, in the order of its first rule, one CREATE VIEW
// whose body is the SELECT of each of its rules with UNION between them, then
// a query of the view.

#include "sqlgen/classic/view_writer.h"

#include <string>
#include <vector>

#include "sqlgen/classic/rule_writer.h"

namespace d2s {

void WriteViews(const Program& program, TranslatorOutput& output) {
  // For each rule the next rule of the same head (or `none`), and for each
  // table its head's first rule, found in one pass from the last rule to the
  // first. Every head has a table: the reader gives one to each new head.
  const std::size_t clauseCount = program.clauses.size();
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<std::size_t> nextOfHead(clauseCount, none);
  std::vector<std::size_t> firstOfTable(program.tables.size(), none);
  for (std::size_t i = clauseCount; i-- > 0;) {
    const Clause& clause = program.clauses[i];
    if (clause.kind == ClauseKind::kFact) continue;
    std::size_t& first = firstOfTable[static_cast<std::size_t>(program.TableOf(clause.head.text))];
    nextOfHead[i] = first;
    first = i;
  }

  // A view per head, at its first rule, with the head's later rules in it.
  RuleWriter writer(program, output);
  std::string line;
  for (std::size_t i = 0; i < clauseCount; ++i) {
    const Clause& clause = program.clauses[i];
    if (clause.kind == ClauseKind::kFact ||
        firstOfTable[static_cast<std::size_t>(program.TableOf(clause.head.text))] != i) {
      continue;
    }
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
