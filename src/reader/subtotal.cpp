// SUBTOTAL(literal, [group, names] [FUNC(Source, Target)] ...): grouping and
// aggregate functions, recorded as marks on the rule's terms.

#include "model/tparser.h"

namespace d2s {

namespace {

// The number (1 to 6) of the aggregate function named `token` in any letter
// case, or 0.
int AggregateNumber(const std::string& token) {
  const std::string upper = UpperAscii(token);
  int number = 0;
  for (std::size_t i = 0; i < AggregateNames.size(); ++i) {
    if (upper == AggregateNames[i]) number = static_cast<int>(i) + 1;
  }
  return number;
}

}  // namespace

void Tparser::ParseSubtotal() {
  Expect("(");
  ParseLiteral();
  Expect(",");
  ParseAggregates();
  Expect(")");
}

void Tparser::ParseAggregates() {
  std::string next = NextToken();
  UngetToken();
  while (next != ")") {
    if (AtEndOfInput(next)) {
      ReportEndOfFile();
      break;
    }
    Expect("[");
    std::string item = NextToken();
    const int function = AggregateNumber(item);
    if (function == 0) {
      while (item != "]") {
        if (AtEndOfInput(item)) {
          ReportEndOfFile();
          break;
        }
        Tterm& term = CurrentQuery().FindOrAddTerm(item);
        term.groupBy = true;
        term.name = item;
        item = NextToken();
        if (item == ",") item = NextToken();
      }
      UngetToken();
    } else {
      Expect("(");
      // The source's binding is copied before the target is looked up: adding
      // the target may move the terms.
      const Tterm& source = CurrentQuery().FindOrAddTerm(NextToken());
      const Str50 table = source.table;
      const std::int32_t column = source.column;
      Expect(",");
      Tterm& target = CurrentQuery().FindOrAddTerm(NextToken());
      target.isAggregate = true;
      target.func = AggregateNames[static_cast<std::size_t>(function) - 1];
      target.table = table;
      target.column = column;
      Expect(")");
    }
    Expect("]");
    next = NextToken();
    if (next == ",") next = NextToken();
    UngetToken();
  }
}

}  // namespace d2s
