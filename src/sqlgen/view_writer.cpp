// The whole output: per head, in the order of its first rule, one CREATE VIEW
// whose body is the SELECT of each of its rules with UNION between them, then
// a query of the view.

#include <unordered_map>
#include <vector>

#include "model/tparser.h"

namespace d2s {

void Tparser::WriteViews() {
  for (Ttable& table : tables)
    table.done = kFalse32;

  // The rules of each head in file order, gathered in one pass.
  const std::size_t ruleCount = queries.size();
  std::unordered_map<std::string_view, std::vector<std::size_t>> rulesOfHead;
  for (std::size_t i = 0; i < ruleCount; ++i)
    rulesOfHead[queries[i].head.view()].push_back(i);

  // A rule is translated inside the view of its head's first rule; its own
  // turn then finds the view written (and its head's table marked done).
  std::vector<bool> translated(ruleCount, false);
  for (std::size_t i = 0; i < ruleCount; ++i) {
    if (translated[i]) continue;
    const std::string head = queries[i].head.str();

    output_.AddLine("CREATE VIEW " + head + " AS (");
    bool first = true;
    for (std::size_t rule : rulesOfHead[head]) {
      if (!first) output_.AddLine("UNION");
      first = false;
      TranslateQuery(queries[rule]);
      translated[rule] = true;
    }
    output_.AddLine(")");
    output_.AddLine("");
    output_.AddLine("SELECT * FROM " + head + " ;");
    for (int blank = 0; blank < 3; ++blank)
      output_.AddLine("");

    const std::int32_t index = IndexOfTable(head);
    if (index >= 0) tables[static_cast<std::size_t>(index)].done = kTrue32;
  }
}

}  // namespace d2s
