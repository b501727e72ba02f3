// The rules file: clauses `head.` (facts, dropped), `head :- body.` (rules),
// or a head followed by any other token (a rule without body).

#include "model/tparser.h"

namespace d2s {

void Tparser::ReadQueries(const std::string& fileName) {
  OpenSource(fileName);
  CloseOnExit closer(src);
  ParseProgram();
}

void Tparser::ParseProgram() {
  ResetLexer();
  ParseClauses();
  WriteViews();
}

void Tparser::ParseClauses() {
  while (!AtEndOfItems())
    ParseClause();
}

void Tparser::ParseClause() {
  queries.emplace_back();
  ParseHead();
  const std::string token = NextToken();
  if (token == ".") {
    queries.pop_back();  // a fact: its table, if new, stays
    return;
  } else if (token == ":-") {
    ParseBody();
    Expect(".");
  }
  // A rule is complete: its lists keep only the room they use, which
  // halves the memory that a program of many rules takes.
  Tquery& rule = CurrentQuery();
  for (Ttable& atom : rule.atoms)
    atom.columns.shrink_to_fit();
  rule.atoms.ShrinkToFit();
  rule.terms.ShrinkToFit();
  rule.wheres.shrink_to_fit();
}

void Tparser::ParseHead() {
  const std::string name = NextToken();
  CurrentQuery().head = name;
  if (IndexOfTable(name) == -1) {
    Ttable table;
    table.name = name;
    table.negated = kFalse32;
    table.done = kFalse32;
    AddTable(table);
  }
  if (NextToken() == "(") {
    ParseHeadArgs();
    Expect(")");
  } else {
    UngetToken();
  }
}

void Tparser::ParseHeadArgs() {
  std::string token = NextToken();
  while (token != ")") {
    if (AtEndOfInput(token)) {
      ReportEndOfFile();
      break;
    }
    CurrentQuery().FindOrAddTerm(token).inHead = true;
    token = NextToken();
    if (token == ",") token = NextToken();
  }
  UngetToken();
}

void Tparser::ParseBody() {
  ParseLiteral();
  std::string token = NextToken();
  while (token == ",") {
    ParseLiteral();
    token = NextToken();
  }
  UngetToken();
  NameHeadColumns();
}

// The first rule of a head fixes the column names of the head's table: one
// name per selected term, the column where the term is bound, wrapped in its
// aggregate function for the result of one. Later rules change nothing.
void Tparser::NameHeadColumns() {
  Tquery& query = CurrentQuery();
  const std::int32_t index = IndexOfTable(query.head.view());
  if (index < 0) return;
  Ttable& head = tables[static_cast<std::size_t>(index)];
  if (head.done != kFalse32) return;
  for (const Tterm& term : query.terms) {
    if (!term.inHead) continue;
    std::string name(ColumnName(tables, term.table.view(), term.column));
    if (term.isAggregate) name = term.func.str() + "(" + name + ")";
    head.AddColumn(name);
  }
  head.done = kTrue32;
}

}  // namespace d2s
