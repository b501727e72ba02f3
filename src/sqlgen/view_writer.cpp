// The whole output: per head, in the order of its first rule, one CREATE VIEW
// whose body is the SELECT of each of its rules with UNION between them, then
// a query of the view.

#include <vector>

#include "model/tparser.h"

namespace d2s {

void Tparser::WriteViews() {
  for (Ttable& table : tables)
    table.done = kFalse32;

  // Each rule's head table, and for each rule the next rule of the same head
  // (or `none`), found in one pass from the last rule to the first. The head
  // reader gives every head a table, and rules of one head share it.
  const std::size_t ruleCount = queries.size();
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<std::int32_t> headTable(ruleCount);
  std::vector<std::size_t> nextOfHead(ruleCount, none);
  std::vector<std::size_t> laterOfTable(tables.size(), none);
  for (std::size_t i = ruleCount; i-- > 0;) {
    headTable[i] = IndexOfTable(queries[i].head.view());
    if (headTable[i] < 0) continue;  // no table: a view of its own
    std::size_t& later = laterOfTable[static_cast<std::size_t>(headTable[i])];
    nextOfHead[i] = later;
    later = i;
  }

  // A rule is translated inside the view of its head's first rule; at its
  // own turn its head's table is marked done, and it is skipped.
  for (std::size_t i = 0; i < ruleCount; ++i) {
    Ttable* table = headTable[i] >= 0 ? &tables[static_cast<std::size_t>(headTable[i])] : nullptr;
    if (table != nullptr && table->done != kFalse32) continue;
    const std::string head = queries[i].head.str();
    output_.AddLine("CREATE VIEW " + head + " AS (");
    for (std::size_t rule = i; rule != none; rule = nextOfHead[rule]) {
      if (rule != i) output_.AddLine("UNION");
      TranslateQuery(queries[rule]);
    }
    output_.AddLine(")");
    output_.AddLine("");
    output_.AddLine("SELECT * FROM " + head + " ;");
    for (int blank = 0; blank < 3; ++blank)
      output_.AddLine("");
    if (table != nullptr) table->done = kTrue32;
  }
}

}  // namespace d2s
